// The shell's process functions: only restarting is granted to the page.
import { callShell } from '../data/bridge';

export async function relaunch(): Promise<void> {
  await callShell('process_restart');
}
