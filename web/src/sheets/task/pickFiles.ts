// The files to attach: the native open dialog in the desktop app, one sample path in the preview.
import { CommandError, isDesktop, isPreview } from '../../data/bridge';
import { dialogs } from '../../shell';

export const SAMPLE_PATH = '/Users/sam/Documents/Site survey.pdf';
export const ATTACH_DESKTOP_ONLY = 'Attaching files works in the Dayweaver desktop app.';

/** The chosen paths in order; empty when the user chose nothing. */
export async function pickFiles(): Promise<string[]> {
  if (isDesktop()) return (await dialogs()).openFiles({ title: 'Attach files', multiple: true });
  if (isPreview()) return [SAMPLE_PATH];
  throw new CommandError(ATTACH_DESKTOP_ONLY);
}
