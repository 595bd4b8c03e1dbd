import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { planService } from '../../data/planService';
import { makeTask } from '../../data/testTasks';
import type { Activity, QuickNote } from '../../data/types';
import { pageFor } from '../../frame/pages';
import { Shell } from '../../frame/Shell';
import { deferred, renderInApp } from '../../testApp';
import NotesPage from './NotesPage';
import { WAIT_FOR_LISTS_MS } from './visit';

vi.mock('../../data/planService', () => ({
  planService: { notes: vi.fn(), activity: vi.fn(), trackedTime: vi.fn() },
}));

const line = (id: number, task_id: number | null, summary: string): Activity => ({ id, at: 1_765_000_000, task_id, summary });
const note = (id: number, body: string): QuickNote => ({ id, body, created_at: 1_765_000_000, done_at: null });

beforeEach(() => {
  vi.mocked(planService.notes).mockReset().mockResolvedValue([]);
  vi.mocked(planService.activity).mockReset().mockResolvedValue([]);
  vi.mocked(planService.trackedTime).mockReset().mockResolvedValue({ seconds: 0, running: 0, at: 0 });
});

describe('activity panel', () => {
  it('links a line to its task only while the task is in the list, and reloads when the list changes', async () => {
    vi.mocked(planService.activity).mockResolvedValue([line(2, 7, 'Added “Kept”'), line(1, 9, 'Deleted “Gone”')]);
    const app = await renderInApp(<NotesPage />, [makeTask(7, { title: 'Kept' })]);
    const log = screen.getByRole('region', { name: 'Activity' });
    await within(log).findByRole('button', { name: 'Added “Kept”' });
    expect(within(log).queryByRole('button', { name: 'Deleted “Gone”' })).toBeNull();
    expect(within(log).getByText('Deleted “Gone”')).toBeTruthy();
    expect(planService.activity).toHaveBeenLastCalledWith(60);

    const calls = vi.mocked(planService.activity).mock.calls.length;
    vi.mocked(planService.activity).mockResolvedValue([line(3, 7, 'Moved “Kept” to Done'), line(2, 7, 'Added “Kept”')]);
    await app.announce([]);
    await within(log).findByText('Moved “Kept” to Done');
    expect(vi.mocked(planService.activity).mock.calls.length).toBe(calls + 1);
    // The task left the list: its lines are plain text now.
    await waitFor(() => expect(within(log).queryAllByRole('button')).toHaveLength(0));
  });
});

describe('choosing the page', () => {
  const title = () => screen.getByRole('heading', { level: 1 }).textContent;
  const choose = (label: string) => fireEvent.click(within(screen.getByRole('navigation', { name: 'Pages' })).getByRole('button', { name: label }));

  async function showShell(tasks = [makeTask(7, { title: 'Kept' })]) {
    await pageFor('notes').load();
    const app = await renderInApp(<Shell />, tasks);
    await screen.findByRole('navigation', { name: 'Pages' });
    return app;
  }

  it('keeps the page before until both lists are in, then draws the page with them, each loaded once', async () => {
    const notes = deferred<QuickNote[]>();
    const activity = deferred<Activity[]>();
    vi.mocked(planService.notes).mockReturnValueOnce(notes.promise);
    vi.mocked(planService.activity).mockReturnValueOnce(activity.promise);
    const app = await showShell();

    choose('Notes');
    await act(async () => notes.resolve([note(1, 'Call the plumber')]));
    expect(title()).toBe('Today');
    await act(async () => activity.resolve([line(2, 7, 'Added “Kept”')]));
    expect(title()).toBe('Notes');
    expect(screen.getByText('Call the plumber')).toBeTruthy();
    expect(within(screen.getByRole('region', { name: 'Activity' })).getByRole('button', { name: 'Added “Kept”' })).toBeTruthy();
    expect(planService.notes).toHaveBeenCalledTimes(1);
    expect(planService.activity).toHaveBeenCalledTimes(1);

    // Shown, the log still follows the task list.
    vi.mocked(planService.activity).mockResolvedValue([line(3, null, 'Deleted “Kept”')]);
    await app.announce([]);
    expect(await screen.findByText('Deleted “Kept”')).toBeTruthy();
    expect(planService.activity).toHaveBeenCalledTimes(2);
  });

  it('shows the page after a short wait when its lists are slow, and fills them in when they come', async () => {
    const notes = deferred<QuickNote[]>();
    vi.mocked(planService.notes).mockReturnValueOnce(notes.promise);
    await showShell();
    choose('Notes');
    expect(title()).toBe('Today');
    await act(() => new Promise((resolve) => setTimeout(resolve, WAIT_FOR_LISTS_MS + 20)));
    expect(title()).toBe('Notes');
    expect(screen.queryByText('Call the plumber')).toBeNull();
    await act(async () => notes.resolve([note(1, 'Call the plumber')]));
    expect(screen.getByText('Call the plumber')).toBeTruthy();
  });

  it('stays on a page chosen while the lists were on their way', async () => {
    const notes = deferred<QuickNote[]>();
    vi.mocked(planService.notes).mockReturnValueOnce(notes.promise);
    await showShell();
    choose('Notes');
    choose('Settings');
    await act(async () => notes.resolve([note(1, 'Call the plumber')]));
    expect(title()).toBe('Settings');
    expect(screen.queryByRole('region', { name: 'Quick notes' })).toBeNull();
  });

  it('loads the log again when the task list changed between choosing the page and drawing it', async () => {
    const activity = deferred<Activity[]>();
    vi.mocked(planService.activity).mockReturnValueOnce(activity.promise).mockResolvedValue([line(3, null, 'Deleted “Kept”')]);
    const app = await showShell();
    choose('Notes');
    await app.announce([]);
    await act(async () => activity.resolve([line(2, 7, 'Added “Kept”')]));
    expect(await screen.findByText('Deleted “Kept”')).toBeTruthy();
    expect(screen.queryByText('Added “Kept”')).toBeNull();
    expect(planService.activity).toHaveBeenCalledTimes(2);
  });
});
