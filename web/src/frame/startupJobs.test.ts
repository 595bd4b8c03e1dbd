import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DesktopBridge } from '../data/bridge';
import { LAST_CHECK_KEY } from '../shell/updates';
import { automaticUpdateCheck, firstStartImport } from './startupJobs';
import { createToastStore, type ToastStore } from './toasts/toastStore';

let toasts: ToastStore;
beforeEach(() => {
  toasts = createToastStore();
  localStorage.clear();
});

describe('first-start import', () => {
  const summary = { tasks: 3, events: 0, notes: 1, routines: 0, files: 2, skipped: 0 };
  const setup = (status: object | Promise<never>) => ({
    dayweaverStatus: vi.fn(async () => status),
    dayweaverImport: vi.fn(async () => summary),
  });

  it('imports a workspace that was never imported, refreshes and tells the user', async () => {
    const service = setup({ path: '/old/workspace-db.json', imported_at: null });
    const refresh = vi.fn(async () => {});
    await firstStartImport(service as never, refresh, toasts);
    expect(service.dayweaverImport).toHaveBeenCalledOnce();
    expect(refresh).toHaveBeenCalledOnce();
    expect(toasts.list()).toMatchObject([
      {
        title: 'Your plan came with you',
        description: "Brought in 3 tasks and 1 note from the older Dayweaver. Its files weren't changed.",
        tone: 'success',
        timeout: 12000,
      },
    ]);
  });

  it.each([
    ['already imported', { path: '/old/workspace-db.json', imported_at: 100 }],
    ['nothing found', { path: null, imported_at: null }],
    ['an empty path', { path: '', imported_at: null }],
  ])('does nothing when %s', async (_, status) => {
    const service = setup(status);
    await firstStartImport(service as never, vi.fn(), toasts);
    expect(service.dayweaverImport).not.toHaveBeenCalled();
    expect(toasts.list()).toEqual([]);
  });

  it('ends silently when a call fails', async () => {
    const service = setup({ path: '/old', imported_at: null });
    service.dayweaverImport.mockRejectedValueOnce('disk full');
    await expect(firstStartImport(service as never, vi.fn(), toasts)).resolves.toBeUndefined();
    expect(toasts.list()).toEqual([]);
  });
});

describe('automatic update check', () => {
  let invoke: ReturnType<typeof vi.fn>;
  beforeEach(() => {
    invoke = vi.fn(async (command: string) => {
      if (command === 'updates_enabled') return true;
      if (command === 'updater_check') return { version: '0.3.0', notes: 'Faster reports.\nAnd more.' };
      throw `unexpected ${command}`;
    });
    window.__DAYWEAVER__ = { invoke, listen: vi.fn() } as DesktopBridge;
  });
  afterEach(() => {
    delete window.__DAYWEAVER__;
  });

  it('offers a newer version with the first line of its notes, and remembers the check', async () => {
    await automaticUpdateCheck(toasts);
    expect(toasts.list()).toMatchObject([
      { title: 'Dayweaver 0.3.0 is available', description: 'Faster reports.', tone: 'info', timeout: 0, action: { label: 'Update and restart' } },
    ]);
    expect(Number(localStorage.getItem(LAST_CHECK_KEY))).toBeGreaterThan(Date.now() - 5000);
  });

  it.each([
    ['an hour ago', String(Date.UTC(2026, 11, 14, 8)), false],
    ['exactly a day ago', String(Date.UTC(2026, 11, 13, 9)), false],
    ['a day and a millisecond ago', String(Date.UTC(2026, 11, 13, 9) - 1), true],
    ['never', null, true],
    ['unreadable', 'soon', true],
  ])('checks at most once a day: last success %s', async (_, last, checks) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(Date.UTC(2026, 11, 14, 9));
    try {
      if (last != null) localStorage.setItem(LAST_CHECK_KEY, last);
      await automaticUpdateCheck(toasts);
      expect(invoke.mock.calls.some(([name]) => name === 'updater_check')).toBe(checks);
      // A successful check, offered or not, postpones the next one by a day.
      if (checks) expect(localStorage.getItem(LAST_CHECK_KEY)).toBe(String(Date.UTC(2026, 11, 14, 9)));
    } finally {
      vi.useRealTimers();
    }
  });

  it('stays quiet about a failed check and does not postpone the next one', async () => {
    invoke.mockImplementation(async (command: string) => {
      if (command === 'updates_enabled') return true;
      throw 'offline';
    });
    await automaticUpdateCheck(toasts);
    expect(toasts.list()).toEqual([]);
    expect(localStorage.getItem(LAST_CHECK_KEY)).toBeNull();
  });

  it('does nothing when the shell has no updater', async () => {
    invoke.mockResolvedValue(false);
    await automaticUpdateCheck(toasts);
    expect(invoke).toHaveBeenCalledExactlyOnceWith('updates_enabled', {});
    expect(toasts.list()).toEqual([]);
  });
});
