// The shell's native file dialogs. Loaded on first use: most sessions never open one.
import { callShell } from '../data/bridge';
import type { FileFilter } from '../data/commands';

export type { FileFilter };

/** The chosen paths; empty when the user cancelled. */
export async function openFiles(options: { title?: string; multiple?: boolean } = {}): Promise<string[]> {
  const answer = await callShell('dialog_open', options);
  if (answer == null) return [];
  return Array.isArray(answer) ? answer : [answer];
}

/** The chosen path, or null when the user cancelled. */
export function saveFile(options: { title?: string; defaultPath?: string; filters?: FileFilter[] } = {}) {
  return callShell('dialog_save', options);
}
