import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createToastStore, type ToastStore } from '../frame/toasts/toastStore';
import type { DesktopBridge } from '../data/bridge';
import { checkForUpdates, LAST_CHECK_KEY } from './updates';

// A stand-in for the desktop shell: whether updates are enabled, what the updater's check answers
// (a value, or a function that throws), and the install and relaunch.
function fakeShell(check: unknown, { enabled = true as unknown, install = async () => null as unknown } = {}) {
  const invoke = vi.fn(async (name: string): Promise<unknown> => {
    switch (name) {
      case 'updates_enabled':
        return enabled;
      case 'updater_check':
        return typeof check === 'function' ? check() : check;
      case 'updater_download_and_install':
        return install();
      case 'process_restart':
        return null;
      default:
        throw `command ${name} not found`;
    }
  });
  window.__DAYWEAVER__ = { invoke, listen: vi.fn() } as DesktopBridge;
  return invoke;
}

const NOW = Date.UTC(2026, 11, 14, 9, 0);
let toasts: ToastStore;
beforeEach(() => {
  toasts = createToastStore();
  localStorage.clear();
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(NOW);
});
afterEach(() => {
  delete window.__DAYWEAVER__;
  vi.useRealTimers();
});

const stored = () => localStorage.getItem(LAST_CHECK_KEY);
const offline = () => {
  throw 'error sending request: connection refused';
};

describe('checking for updates', () => {
  it.each([
    ['one line', 'Faster reports.', 'Faster reports.'],
    ['several lines', 'Faster reports.\n- and a new icon\n- and fixes', 'Faster reports.'],
    ['no notes', '', "Install it now; Dayweaver restarts in a few seconds."],
  ])('offers a newer version with notes of %s, quiet or not', async (_, notes, description) => {
    for (const quiet of [true, false]) {
      toasts = createToastStore();
      fakeShell({ version: '0.3.0', notes });
      expect(await checkForUpdates(quiet, toasts.add)).toBe('0.3.0');
      expect(toasts.list()).toMatchObject([
        { title: 'Dayweaver 0.3.0 is available', description, tone: 'info', timeout: 0, action: { label: 'Update and restart' } },
      ]);
      expect(stored()).toBe(String(NOW));
    }
  });

  it('says it is up to date only when asked to', async () => {
    fakeShell(null);
    expect(await checkForUpdates(true, toasts.add)).toBeUndefined();
    expect(toasts.list()).toEqual([]);
    expect(stored()).toBe(String(NOW));
    expect(await checkForUpdates(false, toasts.add)).toBeUndefined();
    expect(toasts.list()).toMatchObject([{ title: 'Dayweaver is up to date', tone: 'success' }]);
  });

  it('reports a failed check only when asked to, and stores nothing', async () => {
    fakeShell(offline);
    expect(await checkForUpdates(true, toasts.add)).toBeUndefined();
    expect(toasts.list()).toEqual([]);
    expect(await checkForUpdates(false, toasts.add)).toBeUndefined();
    expect(toasts.list()).toMatchObject([
      { title: "Couldn't check for updates", description: 'error sending request: connection refused', tone: 'warning' },
    ]);
    expect(stored()).toBeNull();
  });

  it.each([
    ['disabled', false],
    ['not answered with true', 'yes'],
  ])('does nothing at all when updates are %s', async (_, enabled) => {
    const invoke = fakeShell({ version: '0.3.0', notes: '' }, { enabled });
    expect(await checkForUpdates(false, toasts.add)).toBeUndefined();
    expect(invoke).toHaveBeenCalledExactlyOnceWith('updates_enabled', {});
    expect(toasts.list()).toEqual([]);
  });

  it('"Update and restart" downloads, installs and relaunches', async () => {
    const invoke = fakeShell({ version: '0.3.0', notes: '' });
    await checkForUpdates(true, toasts.add);
    toasts.list()[0].action!.onClick();
    await vi.waitFor(() => expect(invoke).toHaveBeenCalledWith('process_restart', {}));
    const calls = invoke.mock.calls.map(([name]) => name);
    expect(calls.slice(-2)).toEqual(['updater_download_and_install', 'process_restart']);
    expect(toasts.list().map((t) => [t.title, t.tone])).toEqual([
      ['Dayweaver 0.3.0 is available', 'info'],
      ['Downloading the update…', 'neutral'],
    ]);
  });

  it('"Update and restart" reports an install that fails, and does not relaunch', async () => {
    const invoke = fakeShell({ version: '0.3.0', notes: '' }, {
      install: async () => {
        throw 'the signature does not verify';
      },
    });
    await checkForUpdates(true, toasts.add);
    toasts.list()[0].action!.onClick();
    await vi.waitFor(() => expect(toasts.list().at(-1)?.title).toBe("The update didn't install"));
    expect(toasts.list().at(-1)).toMatchObject({ description: 'the signature does not verify', tone: 'danger' });
    expect(invoke).not.toHaveBeenCalledWith('process_restart', {});
  });
});
