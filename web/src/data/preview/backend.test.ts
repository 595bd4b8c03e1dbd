// @vitest-environment node
import { beforeEach, describe, expect, it } from 'vitest';
import type { Activity, HistoryEntry, QuickNote, Routine, Task, TaskTime, UndoOutcome } from '../types';
import { localMidnight } from '../format';
import { createPreviewBackend, type PreviewBackend } from './backend';

// Wednesday 2026-06-10 12:00 in New York.
const NOW = Date.UTC(2026, 5, 10, 16, 0) / 1000;
const DAY = 86_400;

let clock = NOW;
let waits: number[] = [];
let backend: PreviewBackend;
const ask = <T,>(command: string, args: Record<string, unknown> = {}) => backend.answer(command, args) as Promise<T>;

beforeEach(() => {
  clock = NOW;
  waits = [];
  backend = createPreviewBackend({
    empty: false,
    now: () => clock,
    wait: async (ms) => void waits.push(ms),
  });
});

describe('sample data', () => {
  it('covers every bucket and status, with a running timer, an overdue task and two recent finishes', async () => {
    const tasks = await ask<Task[]>('plan_list_tasks');
    expect(tasks).toHaveLength(12);
    expect(new Set(tasks.map((t) => t.bucket))).toEqual(new Set(['today', 'this_week', 'next_week', 'backlog']));
    expect(new Set(tasks.map((t) => t.status))).toEqual(new Set(['todo', 'in_progress', 'waiting', 'done']));
    const running = tasks.filter((t) => t.timer_started_at != null);
    expect(running).toHaveLength(1);
    expect(running[0]).toMatchObject({ status: 'in_progress' });
    expect(running[0].files.length).toBeGreaterThan(0);
    expect(running[0].comments.length).toBeGreaterThan(0);
    expect(tasks.filter((t) => t.status !== 'done' && t.due_at != null && t.due_at < NOW - 3600)).toHaveLength(1);
    const done = tasks.filter((t) => t.status === 'done');
    expect(done.map((t) => NOW - t.completed_at! < 6 * 3600)).toEqual([true, true]);
    expect(await ask<Routine[]>('plan_list_routines')).toHaveLength(3);
    expect((await ask<Routine[]>('plan_list_routines')).filter((r) => !r.active)).toHaveLength(1);
    expect(await ask<QuickNote[]>('plan_list_notes')).toHaveLength(2);
    expect(await ask<Activity[]>('plan_activity')).toHaveLength(3);
  });

  it.each(['00:03', '09:00', '16:59', '23:50'])('shows every state of the Today page at %s', async (time) => {
    const [h, m] = time.split(':').map(Number);
    const at = Date.UTC(2026, 5, 10, 4 + h, m) / 1000; // New York is UTC-4 in June
    const sample = createPreviewBackend({ empty: false, now: () => at, wait: async () => {} });
    const tasks = (await sample.answer('plan_list_tasks', {})) as Task[];
    const today = localMidnight(at);
    const tomorrow = today + DAY;
    const open = tasks.filter((t) => t.status !== 'done');
    expect(open.filter((t) => t.remind_at != null && t.remind_at > at && t.remind_at < tomorrow)).toHaveLength(1);
    expect(open.filter((t) => t.due_at != null && t.due_at >= at && t.due_at < tomorrow)).toHaveLength(1);
    expect(open.filter((t) => t.due_at != null && t.due_at < today)).toHaveLength(1);
    expect(tasks.filter((t) => t.completed_at != null && t.completed_at >= today && t.completed_at < at)).toHaveLength(2);
  });

  it('starts empty with demo=new', async () => {
    const empty = createPreviewBackend({ empty: true, wait: async () => {} });
    expect(await empty.answer('plan_list_tasks', {})).toEqual([]);
    expect(await empty.answer('plan_list_notes', {})).toEqual([]);
  });

  it('answers after the stated delays', async () => {
    await ask('plan_list_tasks');
    await ask('open_file', { path: '/a' });
    await ask('mcp_command');
    await ask('ai_plan_assistant', { request: { tasks: [] } });
    expect(waits).toEqual([40, 60, 60, 740]);
  });
});

describe('tasks', () => {
  it('creates with a trimmed title after every other task, and logs it', async () => {
    const task = await ask<Task>('plan_create_task', { title: '  Plan the trip  ', bucket: 'this_week' });
    expect(task).toMatchObject({ id: 100, title: 'Plan the trip', bucket: 'this_week', project: '', status: 'todo', sort_order: 13 });
    const [latest] = await ask<Activity[]>('plan_activity', { limit: 1 });
    expect(latest.summary).toBe('Added “Plan the trip”');
    await expect(ask('plan_create_task', { title: '   ' })).rejects.toBe('Give the task a name.');
  });

  it('stops a running timer when a task leaves in progress, and logs the old title', async () => {
    clock = NOW + 600;
    const task = await ask<Task>('plan_update_task', { id: 1, patch: { status: 'done', title: 'Budget' } });
    expect(task).toMatchObject({ title: 'Budget', timer_started_at: null, completed_at: NOW + 600, tracked_seconds: 40 * 60 + 25 * 60 + 600 });
    const [latest] = await ask<Activity[]>('plan_activity');
    expect(latest.summary).toBe('Moved “Review the quarterly budget” to Done');
  });

  it('starts the timer when a task enters in progress and clears completed_at when reopened', async () => {
    expect(await ask<Task>('plan_update_task', { id: 5, patch: { status: 'in_progress' } })).toMatchObject({ timer_started_at: NOW });
    expect(await ask<Task>('plan_update_task', { id: 11, patch: { status: 'todo' } })).toMatchObject({ completed_at: null });
  });

  it('stops the timer of a task that becomes done whatever its status, and does not start it again on the way back', async () => {
    await ask('plan_toggle_timer', { id: 5 });
    clock = NOW + 300;
    expect(await ask<Task>('plan_update_task', { id: 5, patch: { status: 'done' } })).toMatchObject({ timer_started_at: null, tracked_seconds: 300 });
    clock = NOW + 900;
    expect(await ask<Task>('plan_update_task', { id: 5, patch: { status: 'todo' } })).toMatchObject({ timer_started_at: null, tracked_seconds: 300 });
  });

  it('toggles a timer into the tracked time', async () => {
    await ask('plan_toggle_timer', { id: 5 });
    clock = NOW + 125;
    expect(await ask<Task>('plan_toggle_timer', { id: 5 })).toMatchObject({ timer_started_at: null, tracked_seconds: 125 });
  });

  it.each(['plan_update_task', 'plan_toggle_timer', 'plan_delete_task', 'plan_add_comment', 'plan_attach_file'])(
    '%s fails for a task that is not there',
    async (command) => {
      await expect(ask(command, { id: 999, patch: {}, body: 'x', path: '/a' })).rejects.toBe('Query returned no rows');
    },
  );

  it('lists done tasks only for 14 days after they were finished', async () => {
    clock = NOW + 14 * DAY - 3 * 3600; // finished 2 h and 4 h before NOW
    expect((await ask<Task[]>('plan_list_tasks')).filter((t) => t.status === 'done')).toHaveLength(1);
  });

  it('attaches a path once, named after its last segment, and detaches by id', async () => {
    await ask('plan_attach_file', { id: 5, path: '/Users/sam/notes/plan.md' });
    const task = await ask<Task>('plan_attach_file', { id: 5, path: '/Users/sam/notes/plan.md' });
    expect(task.files.map((f) => f.name)).toEqual(['plan.md']);
    expect((await ask<Task>('plan_detach_file', { id: 5, fileId: task.files[0].id })).files).toEqual([]);
  });
});

describe('notes and routines', () => {
  it('turns a note into a Today task titled with its first line, cut to 140 characters', async () => {
    const long = 'é'.repeat(150);
    const [note] = await ask<QuickNote[]>('plan_add_note', { body: `${long}\nsecond line` });
    const task = await ask<Task>('plan_note_to_task', { id: note.id });
    expect(task.title).toBe('é'.repeat(140));
    expect(task.bucket).toBe('today');
    expect(task.notes).toBe(`${long}\nsecond line`);
    expect((await ask<QuickNote[]>('plan_list_notes')).some((n) => n.id === note.id)).toBe(false);
    await expect(ask('plan_note_to_task', { id: note.id + 1000 })).rejects.toBe('Query returned no rows');
    await expect(ask('plan_add_note', { body: ' \n ' })).rejects.toBe('Write something first.');
  });

  it('checks a routine, tidies its days and puts a new one on Today when it runs today', async () => {
    const base = { id: null, title: 'Stretch', project: '', priority: 'normal', estimate_minutes: null, remind_minute: 600, active: true };
    await expect(ask('plan_save_routine', { routine: { ...base, title: ' ', days: [3] } })).rejects.toBe('Give the routine a name.');
    await expect(ask('plan_save_routine', { routine: { ...base, days: [7, 9] } })).rejects.toBe('Pick at least one day.');
    const saved = await ask<Routine>('plan_save_routine', { routine: { ...base, days: [5, 3, 3, 1] } });
    expect(saved.days).toEqual([1, 3, 5]);
    const made = (await ask<Task[]>('plan_list_tasks')).filter((t) => t.routine_id === saved.id);
    expect(made).toMatchObject([{ title: 'Stretch', bucket: 'today' }]);
    expect((await ask<Routine[]>('plan_list_routines')).map((r) => r.title)).toEqual([
      'Morning review',
      'Stretch',
      'Water the plants',
      'Weekly report',
    ]);
  });
});

describe('reports and the assistant', () => {
  it('reports made-up spans inside the period and the running timer', async () => {
    const from = NOW - 7 * DAY;
    const report = await ask<{ spans: { start: number; end: number; task_id: number }[]; done: Task[] }>('plan_report', { from, to: NOW + DAY });
    expect(report.spans.length).toBeGreaterThan(5);
    expect(report.spans.every((s) => s.start >= from && s.end <= NOW && s.end > s.start)).toBe(true);
    expect(report.spans.some((s) => s.task_id === 1 && s.end === NOW)).toBe(true);
    expect(report.done).toHaveLength(2);
  });

  it('counts the tracked time of a period as its report does, with the running timers and the runs stopped here', async () => {
    const from = localMidnight(NOW);
    const sum = async (to: number) => {
      const report = await ask<{ spans: { start: number; end: number }[] }>('plan_report', { from, to });
      return report.spans.reduce((total, s) => total + s.end - s.start, 0);
    };
    const before = await ask<{ seconds: number; running: number; at: number }>('plan_tracked_time', { from, to: from + DAY });
    expect(before).toEqual({ seconds: await sum(from + DAY), running: 1, at: NOW });
    await ask('plan_toggle_timer', { id: 5 });
    clock = NOW + 600;
    await ask('plan_toggle_timer', { id: 5 });
    const after = await ask<{ seconds: number; running: number }>('plan_tracked_time', { from, to: from + DAY });
    // The paused run stays: its ten minutes and the running timer's ten (made-up work may grow too).
    expect(after.seconds - before.seconds).toBeGreaterThanOrEqual(600 + 600);
    expect(after).toMatchObject({ seconds: await sum(from + DAY), running: 1 });
    await expect(ask('plan_tracked_time', { from, to: from })).rejects.toBe('The report period is empty.');
  });

  it('proposes one change of each kind', async () => {
    const answer = await ask<{ reply: string; actions: { type: string }[] }>('ai_plan_assistant', { request: { tasks: [{ id: 5, title: 'X' }] } });
    expect(answer.actions.map((a) => a.type)).toEqual(['create_task', 'update_task', 'add_routine', 'add_note']);
  });
});

describe('the journal: undo, redo and history', () => {
  const history = () => ask<HistoryEntry[]>('plan_history');
  const taskOne = async () => (await ask<Task[]>('plan_list_tasks')).find((t) => t.id === 1);

  it('brings a deleted task back whole under its id, and redoes the delete', async () => {
    const before = await taskOne();
    clock += 60;
    await ask('plan_delete_task', { id: 1 });
    expect(await taskOne()).toBeUndefined();

    const undone = await ask<UndoOutcome>('plan_undo');
    expect(undone).toEqual({ undone: [1], summary: 'Undid “Deleted “Review the quarterly budget””', blocked: null, conflicts: [] });
    expect(await taskOne()).toEqual(before);
    // The log loses the delete's line and says what was undone.
    const lines = (await ask<Activity[]>('plan_activity')).map((a) => a.summary);
    expect(lines[0]).toBe('Undid “Deleted “Review the quarterly budget””');
    expect(lines).not.toContain('Deleted “Review the quarterly budget”');
    expect((await history()).map(({ kind, undone, summary }) => ({ kind, undone, summary }))).toEqual([
      { kind: 'undo', undone: false, summary: 'Undid “Deleted “Review the quarterly budget””' },
      { kind: 'change', undone: true, summary: 'Deleted “Review the quarterly budget”' },
    ]);
    // The task, its two files and its update are four rows.
    expect((await history())[1].changes).toBe(4);
    expect(await ask('plan_history_changes', { id: 1 })).toEqual([
      'Deleted task “Review the quarterly budget”',
      'Removed a file from “Review the quarterly budget”',
      'Removed a file from “Review the quarterly budget”',
      'Removed an update from “Review the quarterly budget”',
    ]);

    // A redo takes the undo back.
    expect(await ask<UndoOutcome>('plan_redo')).toMatchObject({ undone: [2], summary: 'Redid “Deleted “Review the quarterly budget””' });
    expect(await taskOne()).toBeUndefined();
    await expect(ask('plan_redo')).rejects.toBe('Nothing to redo.');
    // Undone again, the task is back once more; a new change then ends what can be redone.
    await ask('plan_undo');
    expect(await taskOne()).toEqual(before);
    await ask('plan_add_note', { body: 'New thought' });
    await expect(ask('plan_redo')).rejects.toBe('Nothing to redo.');
  });

  it('has nothing to undo on a fresh plan, and leaves changes from elsewhere to History', async () => {
    const empty = createPreviewBackend({ empty: true, now: () => clock, wait: async () => {} });
    await expect(empty.answer('plan_undo', {})).rejects.toBe('Nothing to undo.');
    await expect(empty.answer('plan_redo', {})).rejects.toBe('Nothing to redo.');
    await empty.answer('plan_batch', { source: 'assistant', calls: [{ command: 'plan_add_note', args: { body: 'From the assistant' } }] });
    await expect(empty.answer('plan_undo', {})).rejects.toBe('Nothing to undo.');
    const [entry] = (await empty.answer('plan_history', {})) as HistoryEntry[];
    expect(entry).toMatchObject({ source: 'assistant', summary: 'Added a quick note “From the assistant”', changes: 1 });
    await empty.answer('plan_undo', { ids: [entry.id] });
    expect(await empty.answer('plan_list_notes', {})).toEqual([]);
  });

  it('refuses to overwrite a later change, undoes the rest when asked, and names a deleted task', async () => {
    await ask('plan_update_task', { id: 2, patch: { title: 'Call the venue', priority: 'low' } });
    await ask('plan_batch', { source: 'assistant', calls: [{ command: 'plan_update_task', args: { id: 2, patch: { title: 'Email the venue' } } }] });
    const [later, first] = await history();
    const blocked = await ask<UndoOutcome>('plan_undo');
    expect(blocked).toEqual({
      undone: [],
      summary: '',
      blocked: '“Call the venue” was changed again since (name).',
      conflicts: [{ entry: first.id, task_id: 2, title: 'Call the venue', field: 'title' }],
    });
    expect((await ask<Task[]>('plan_list_tasks')).find((t) => t.id === 2)).toMatchObject({ title: 'Email the venue', priority: 'low' });
    expect(await history()).toHaveLength(2);

    await expect(ask('plan_undo', { skipConflicts: true })).rejects.toBe('“Call the venue” was changed again since (name).');
    expect(later.source).toBe('assistant');

    // A note made a task, and the task renamed since: the rest (the note) comes back.
    const [note] = await ask<QuickNote[]>('plan_list_notes');
    const task = await ask<Task>('plan_note_to_task', { id: note.id });
    await ask('plan_batch', { source: 'assistant', calls: [{ command: 'plan_update_task', args: { id: task.id, patch: { status: 'waiting' } } }] });
    const [, made] = await history();
    const rest = await ask<UndoOutcome>('plan_undo', { skipConflicts: true });
    expect(rest).toMatchObject({ undone: [made.id], blocked: `“${task.title}” was changed again since (status).` });
    expect((await ask<QuickNote[]>('plan_list_notes')).map((n) => n.id)).toContain(note.id);
    expect((await ask<Task[]>('plan_list_tasks')).find((t) => t.id === task.id)).toMatchObject({ status: 'waiting' });

    await ask('plan_add_comment', { id: 3, body: 'Signed, in the post' });
    const [comment] = await history();
    await ask('plan_delete_task', { id: 3 });
    await expect(ask('plan_undo', { ids: [comment.id], skipConflicts: true })).rejects.toBe('“Send the signed lease renewal” has been deleted since.');
    expect(await ask<UndoOutcome>('plan_undo', { ids: [comment.id] })).toMatchObject({
      blocked: '“Send the signed lease renewal” has been deleted since.',
      conflicts: [{ task_id: 3, field: '' }],
    });
  });

  it('keeps a task that gained an update since it was added', async () => {
    const task = await ask<Task>('plan_create_task', { title: 'Water the plants' });
    await ask('plan_batch', { source: 'assistant', calls: [{ command: 'plan_add_comment', args: { id: task.id, body: 'Twice a week' } }] });
    expect(await ask<UndoOutcome>('plan_undo')).toMatchObject({ undone: [], blocked: '“Water the plants” was changed again since (comments).' });
  });

  it('makes each change whole or not at all, and a batch as one change', async () => {
    await expect(ask('plan_update_task', { id: 2, patch: { title: 'Renamed', priority: 'soon' } })).rejects.toBe('Unknown priority "soon".');
    await expect(ask('plan_create_task', { title: 'Half made', patch: { bucket: 'someday' } })).rejects.toBe('Unknown bucket "someday".');
    const tasks = await ask<Task[]>('plan_list_tasks');
    expect(tasks.find((t) => t.id === 2)?.title).toBe('Reply to the venue about the workshop date');
    expect(tasks.some((t) => t.title === 'Half made')).toBe(false);
    expect(await history()).toEqual([]);

    const answers = await ask('plan_batch', {
      source: 'assistant',
      calls: [
        { command: 'plan_create_task', args: { title: 'One', patch: { priority: 'high' } } },
        { command: 'plan_create_task', args: { title: 'Two', patch: { priority: 'soon' } } },
        { command: 'plan_create_task', args: { title: 'Three' } },
      ],
    });
    expect(answers).toEqual([{ answer: expect.objectContaining({ title: 'One', priority: 'high' }) }, { error: 'Unknown priority "soon".' }, { answer: expect.objectContaining({ title: 'Three' }) }]);
    expect(await history()).toEqual([expect.objectContaining({ source: 'assistant', summary: 'Added “One” and 1 more', changes: 2 })]);
  });
});

describe('time entries', () => {
  const sumsHold = async () => {
    for (const task of await ask<Task[]>('plan_list_tasks')) {
      const { entries } = await ask<TaskTime>('plan_time_entries', { id: task.id });
      expect(task.tracked_seconds, task.title).toBe(entries.reduce((sum, e) => sum + e.ended_at - e.started_at, 0));
    }
  };

  it('keeps every task’s tracked time the sum of its entries over random edits, refused or not, and undo puts each back', async () => {
    await sumsHold();
    let seed = 32;
    const random = (n: number) => ((seed = (seed * 1_103_515_245 + 12_345) % 2 ** 31) % n);
    const ids = [1, 2, 5, 11];
    for (let step = 0; step < 150; step++) {
      const id = ids[random(ids.length)];
      const { entries } = await ask<TaskTime>('plan_time_entries', { id });
      const entryId = entries.length > 0 ? entries[random(entries.length)].id : 999;
      const start = NOW - random(3 * DAY);
      const end = start + (random(100) - 5) * 60;
      const edits: [string, Record<string, unknown>][] = [
        ['plan_add_time', { id, start, end }],
        ['plan_change_time', { id, entryId, start, end }],
        ['plan_split_time', { id, entryId, at: start }],
        ['plan_move_time', { id, entryId, toTask: ids[random(ids.length)] }],
        ['plan_remove_time', { id, entryId }],
      ];
      const [command, args] = edits[random(edits.length)];
      const before = await ask<TaskTime>('plan_time_entries', { id });
      const newest = async () => (await ask<HistoryEntry[]>('plan_history', { limit: 1 }))[0]?.id;
      const last = await newest();
      try {
        await ask(command, args);
      } catch {
        expect(await ask<TaskTime>('plan_time_entries', { id })).toEqual(before);
        continue;
      }
      await sumsHold();
      // A change that changed nothing (a move to the same task) is no entry to undo.
      if (step % 5 === 0 && (await newest()) !== last) {
        await ask('plan_undo');
        expect(await ask<TaskTime>('plan_time_entries', { id })).toEqual(before);
      }
    }
    await sumsHold();
  });

  it('refuses what the native side refuses, with its texts', async () => {
    await expect(ask('plan_add_time', { id: 5, start: NOW - 600, end: NOW + 60 })).rejects.toBe("Time can't be in the future.");
    await expect(ask('plan_add_time', { id: 1, start: NOW - 3600, end: NOW })).rejects.toBe('That overlaps the timer running on “Review the quarterly budget”: stop it first.');
    await ask('plan_add_time', { id: 5, start: NOW - 7200, end: NOW - 3600 });
    await expect(ask('plan_add_time', { id: 5, start: NOW - 5400, end: NOW - 1800 })).rejects.toMatch(/^That overlaps time already tracked on “Draft the onboarding checklist” \(2026-06-10 \d\d:\d\d–\d\d:\d\d\)\.$/);
    await expect(ask('plan_remove_time', { id: 2, entryId: 1 })).rejects.toBe('That time entry no longer exists.');
    const [activity] = await ask<Activity[]>('plan_activity', { limit: 1 });
    expect(activity.summary).toBe('Added 1h to “Draft the onboarding checklist”');
  });
});
