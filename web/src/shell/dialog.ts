// The shell's native file dialogs. Loaded on first use: most sessions never open one.
import { CommandError, callShell, isDesktop, isPreview } from '../data/bridge';
import type { FileFilter } from '../data/commands';

export type { FileFilter };

/** What the browser preview's picker "chooses", so attaching can be tried there. */
export const PREVIEW_PICKED_FILE = '/Users/sam/Documents/Workshop/venue-contract.pdf';
export const ATTACH_DESKTOP_ONLY = 'Attaching files works in the Dayweaver desktop app.';

/**
 * The paths chosen in the native open dialog (files to attach); empty when the user cancelled.
 * The browser preview answers one sample path; elsewhere outside the shell it fails.
 */
export async function openFiles(options: { title?: string; multiple?: boolean } = {}): Promise<string[]> {
  if (!isDesktop()) {
    if (isPreview()) return [PREVIEW_PICKED_FILE];
    throw new CommandError(ATTACH_DESKTOP_ONLY);
  }
  const answer = await callShell('dialog_open', { ...options, directory: false });
  if (answer == null) return [];
  return Array.isArray(answer) ? answer : [answer];
}

/** What the browser preview's picker "chooses" as a folder. */
export const PREVIEW_PICKED_FOLDER = '/Users/sam/Sync/Dayweaver';

/** The folder chosen in the native open dialog, or null when the user cancelled. */
export async function openFolder(options: { title?: string } = {}): Promise<string | null> {
  if (!isDesktop()) {
    if (isPreview()) return PREVIEW_PICKED_FOLDER;
    throw new CommandError('Choosing a folder works in the Dayweaver desktop app.');
  }
  const answer = await callShell('dialog_open', { ...options, directory: true, multiple: false });
  if (answer == null) return null;
  return Array.isArray(answer) ? (answer[0] ?? null) : answer;
}

/** The chosen path, or null when the user cancelled. */
export function saveFile(options: { title?: string; defaultPath?: string; filters?: FileFilter[] } = {}) {
  return callShell('dialog_save', options);
}
