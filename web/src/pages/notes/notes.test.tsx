import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { planService } from '../../data/planService';
import { makeTask } from '../../data/testTasks';
import type { Activity, HistoryEntry, QuickNote } from '../../data/types';
import { pageFor } from '../../frame/pages';
import { Shell } from '../../frame/Shell';
import { deferred, renderInApp } from '../../testApp';
import NotesPage from './NotesPage';
import { WAIT_FOR_LISTS_MS } from './visit';

vi.mock('../../data/planService', () => ({
  planService: { notes: vi.fn(), activity: vi.fn(), history: vi.fn(), historyChanges: vi.fn(), trackedTime: vi.fn() },
}));

const line = (id: number, task_id: number | null, summary: string): Activity => ({ id, at: 1_765_000_000, task_id, summary });
const note = (id: number, body: string): QuickNote => ({ id, body, created_at: 1_765_000_000, done_at: null });

beforeEach(() => {
  vi.mocked(planService.notes).mockReset().mockResolvedValue([]);
  vi.mocked(planService.activity).mockReset().mockResolvedValue([]);
  vi.mocked(planService.history).mockReset().mockResolvedValue([]);
  vi.mocked(planService.historyChanges).mockReset().mockResolvedValue([]);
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

describe('history panel', () => {
  const change = (id: number, source: HistoryEntry['source'], client: string, summary: string, undone = false): HistoryEntry => ({
    id,
    at: 1_765_000_000,
    source,
    client,
    summary,
    kind: 'change',
    undone,
    changes: 1,
  });
  const panel = () => screen.getByRole('region', { name: 'History' });

  it('shows runs by who made them, opens them onto their entries and rows, and undoes a run as one', async () => {
    vi.mocked(planService.history).mockResolvedValue([
      change(5, 'mcp', 'research-bot', 'Added “Flights”'),
      change(4, 'mcp', 'research-bot', 'Moved “Visa” to Done'),
      change(3, 'mcp', 'research-bot', 'Deleted “Hotel”', true),
      change(2, 'window', '', 'Added “Visa”'),
    ]);
    vi.mocked(planService.historyChanges).mockResolvedValue(['Changed “Visa”: status']);
    const app = await renderInApp(<NotesPage />);
    const bot = await within(panel()).findByRole('button', { name: /^research-bot · 3 changes · / });
    expect(within(panel()).getByRole('button', { name: /^You · 1 change · / })).toBeTruthy();
    expect(within(panel()).queryByText('Added “Flights”')).toBeNull();
    fireEvent.click(bot);
    expect(bot.getAttribute('aria-expanded')).toBe('true');
    fireEvent.click(within(panel()).getByRole('button', { name: /^Moved “Visa” to Done/ }));
    expect(await within(panel()).findByText('Changed “Visa”: status')).toBeTruthy();
    expect(planService.historyChanges).toHaveBeenCalledWith(4);
    expect(within(panel()).getByText('Deleted “Hotel”').closest('li')?.textContent).toContain('Undone');

    app.service.undo.mockResolvedValue({ undone: [5, 4], summary: 'Undid 2 changes', blocked: null, conflicts: [] });
    const loads = vi.mocked(planService.history).mock.calls.length;
    fireEvent.click(within(panel()).getAllByRole('button', { name: 'Undo these changes' })[0]);
    expect(await screen.findByText('Undid 2 changes')).toBeTruthy();
    // Only the entries not yet undone are sent, and History comes again with the plan.
    expect(app.service.undo).toHaveBeenCalledWith({ ids: [5, 4], skipConflicts: false });
    await waitFor(() => expect(vi.mocked(planService.history).mock.calls.length).toBeGreaterThan(loads));
  });

  it('says what blocks an undo, and undoes the rest or keeps things as they are', async () => {
    vi.mocked(planService.history).mockResolvedValue([change(2, 'assistant', '', 'Added “Pack”'), change(1, 'assistant', '', 'Added “Book”')]);
    const app = await renderInApp(<NotesPage />);
    const blocked = '“Pack” was changed again since (name).';
    app.service.undo.mockResolvedValueOnce({ undone: [], summary: '', blocked, conflicts: [{ entry: 2, task_id: 9, title: 'Pack', field: 'title' }] });
    fireEvent.click(await within(panel()).findByRole('button', { name: 'Undo these changes' }));
    expect((await within(panel()).findByRole('alert')).textContent).toContain(blocked);
    fireEvent.click(within(panel()).getByRole('button', { name: 'Keep as is' }));
    expect(within(panel()).queryByRole('alert')).toBeNull();

    app.service.undo.mockResolvedValueOnce({ undone: [], summary: '', blocked, conflicts: [] });
    fireEvent.click(within(panel()).getByRole('button', { name: 'Undo these changes' }));
    await within(panel()).findByRole('alert');
    app.service.undo.mockResolvedValueOnce({ undone: [1], summary: 'Undid “Added “Book””', blocked, conflicts: [] });
    fireEvent.click(within(panel()).getByRole('button', { name: 'Undo the rest' }));
    expect(await screen.findByText('Undid “Added “Book””')).toBeTruthy();
    expect(app.service.undo).toHaveBeenLastCalledWith({ ids: [2, 1], skipConflicts: true });
    expect(within(panel()).queryByRole('alert')).toBeNull();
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
