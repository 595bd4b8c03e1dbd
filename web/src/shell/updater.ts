// The shell's self-updater. Loaded on first use, at the earliest by the automatic check.
import { callShell } from '../data/bridge';

export interface OfferedUpdate {
  version: string;
  notes: string;
}

/** Asks the release manifest; null when no newer version is offered. */
export function check(): Promise<OfferedUpdate | null> {
  return callShell('updater_check');
}

/** Downloads the offered update, verifies its signature and installs it. */
export async function downloadAndInstall(): Promise<void> {
  await callShell('updater_download_and_install');
}
