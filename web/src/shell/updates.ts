// Looking for a newer release and installing it, shared by the automatic check and Settings.
import { errorText } from '../data/bridge';
import { updatesEnabled } from '../data/directCommands';
import type { Notify } from '../data/notice';
import { product } from '../product';
import { processControl, updater } from '.';

export const LAST_CHECK_KEY = 'dayweaver-last-update-check';
export const CHECK_INTERVAL_MS = 86_400_000;

export function lastCheck(): number {
  try {
    const value = Number(window.localStorage.getItem(LAST_CHECK_KEY));
    return Number.isFinite(value) ? value : 0;
  } catch {
    return 0;
  }
}

function rememberCheck(at: number) {
  try {
    window.localStorage.setItem(LAST_CHECK_KEY, String(at));
  } catch {
    // Without storage the next start simply checks again.
  }
}

async function installAndRestart(notify: Notify) {
  notify({ title: 'Downloading the update…' });
  try {
    const { downloadAndInstall } = await updater();
    await downloadAndInstall();
    const { relaunch } = await processControl();
    await relaunch();
  } catch (error) {
    notify({ title: "The update didn't install", description: errorText(error), tone: 'danger' });
  }
}

/** Answers the offered version, or undefined. A quiet check reports only an offered update. */
export async function checkForUpdates(quiet: boolean, notify: Notify): Promise<string | undefined> {
  if (!(await updatesEnabled())) return undefined;
  let offered;
  try {
    offered = await (await updater()).check();
  } catch (error) {
    if (!quiet) notify({ title: "Couldn't check for updates", description: errorText(error), tone: 'warning' });
    return undefined;
  }
  rememberCheck(Date.now());
  if (!offered) {
    if (!quiet) notify({ title: `${product.name} is up to date`, tone: 'success' });
    return undefined;
  }
  const firstLine = offered.notes.split('\n')[0].trim();
  notify({
    title: `${product.name} ${offered.version} is available`,
    description: firstLine || `Install it now; ${product.name} restarts in a few seconds.`,
    tone: 'info',
    timeout: 0,
    action: { label: 'Update and restart', onClick: () => void installAndRestart(notify) },
  });
  return offered.version;
}
