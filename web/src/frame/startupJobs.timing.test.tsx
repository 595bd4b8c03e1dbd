import { act, render } from '@testing-library/react';
import { afterEach, beforeAll, expect, it, vi } from 'vitest';
import type { DesktopBridge } from '../data/bridge';
import type { TaskService } from '../data/taskStore';
import { App, startPage } from './App';

// The shell, which starts the jobs, is drawn once the start page's module is here.
beforeAll(() => startPage);

afterEach(() => {
  delete window.__DAYWEAVER__;
  vi.useRealTimers();
});

it('imports when the shell first shows and checks for updates 5 seconds later, once', async () => {
  vi.useFakeTimers();
  const asked: string[] = [];
  window.__DAYWEAVER__ = {
    invoke: vi.fn(async (name: string) => {
      // Today's tracked figure and the sidebar's sync line are the window's own reads, not start-up jobs.
      if (name === 'plan_tracked_time') return { seconds: 0, running: 0, at: 0 };
      if (name === 'sync_status') return null;
      asked.push(name);
      if (name === 'updates_enabled') return true;
      if (name === 'dayweaver_status') return { path: null, imported_at: null };
      return null;
    }),
    listen: vi.fn(async () => () => {}),
  } as DesktopBridge;
  const service = { list: vi.fn(async () => []), onUpdated: vi.fn(async () => () => {}) } as unknown as TaskService;
  render(<App service={service} />);
  await act(() => vi.advanceTimersByTimeAsync(100));
  expect(asked).toEqual(['dayweaver_status']);
  await act(() => vi.advanceTimersByTimeAsync(4800));
  expect(asked).not.toContain('updater_check');
  await act(() => vi.advanceTimersByTimeAsync(200));
  // The updater's module is fetched on first use, so its call follows a moment later.
  await vi.waitFor(() => expect(asked).toEqual(['dayweaver_status', 'updates_enabled', 'updater_check']));
  await act(() => vi.advanceTimersByTimeAsync(60_000));
  expect(asked.filter((name) => name === 'updater_check')).toHaveLength(1);
});
