// The browser preview: every native command emulated in memory, so the interface can be tried
// without the desktop app. Failures are bare texts, the same texts the native side gives.
import { DEFAULT_MCP_PATH } from '../../product';
import { nativeErrors, type ArgsOf, type CommandName, type ResultOf } from '../commands';
import type { BatchResult, Bucket, ChangeSource, Estimates, Priority, Routine, Status, SyncStatus, Task, TaskPatch, TaskTime, UndoOutcome, WorkSpan } from '../types';
import { epochToDueDate, formatDuration } from '../format';
import { BUCKETS, PRIORITIES, STATUSES, statusOption } from '../vocab';
import { conflictsOf, counted, describe, diff, flatten, historyEntry, isUndone, rebuild, revert, summarize, type JournalEntry, type Rows } from './journal';
import { newTask } from './newTask';
import { sampleState, type PreviewState } from './seed';

const DAY = 86_400;
const KEEP_DONE = 14 * DAY;

export interface PreviewOptions {
  empty: boolean;
  /** Epoch seconds; tests pass a fixed clock. */
  now?: () => number;
  /** How long each answer takes, in ms; tests may shorten it. */
  wait?: (ms: number) => Promise<void>;
}

export interface PreviewBackend {
  /** Any name may be asked, as over the bridge; an unknown one fails as the native side does. */
  answer(command: string, args: object): Promise<unknown>;
  /** Every command asked so far, in order, for checking what a page sent. */
  readonly calls: readonly { command: string; args: object }[];
}

type Handlers = { [C in CommandName]: (args: ArgsOf<C>) => ResultOf<C> };

// The argument keys the native side insists on, checked before anything else.
const REQUIRED: Partial<Record<CommandName, string[]>> = {
  plan_create_task: ['title'],
  plan_update_task: ['id', 'patch'],
  plan_delete_task: ['id'],
  plan_toggle_timer: ['id'],
  plan_add_comment: ['id', 'body'],
  plan_attach_file: ['id', 'path'],
  plan_detach_file: ['id', 'fileId'],
  plan_add_note: ['body'],
  plan_finish_note: ['id'],
  plan_note_to_task: ['id'],
  plan_time_entries: ['id'],
  plan_add_time: ['id', 'start', 'end'],
  plan_change_time: ['id', 'entryId', 'start', 'end'],
  plan_split_time: ['id', 'entryId', 'at'],
  plan_move_time: ['id', 'entryId', 'toTask'],
  plan_remove_time: ['id', 'entryId'],
  plan_save_routine: ['routine'],
  plan_delete_routine: ['id'],
  plan_report: ['from', 'to'],
  plan_report_csv: ['from', 'to'],
  plan_tracked_time: ['from', 'to'],
  save_text_file: ['path', 'contents'],
  ai_plan_assistant: ['request'],
  open_file: ['path'],
  reveal_file: ['path'],
  sync_start: ['folder'],
  sync_rename: ['name'],
};

function checked<V extends string>(options: readonly { value: V }[], noun: string, value: string): V {
  if (!options.some((o) => o.value === value)) throw `Unknown ${noun} "${value}".`;
  return value as V;
}
// The commands that change the plan: each runs whole or not at all and is journalled as one change.
// All but the file links may also run inside the assistant's batch.
const BATCHABLE = new Set<string>([
  'plan_create_task',
  'plan_update_task',
  'plan_delete_task',
  'plan_toggle_timer',
  'plan_add_comment',
  'plan_add_note',
  'plan_finish_note',
  'plan_note_to_task',
  'plan_save_routine',
  'plan_delete_routine',
]);
const WRITES = new Set<string>([
  ...BATCHABLE,
  'plan_attach_file',
  'plan_detach_file',
  'plan_add_time',
  'plan_change_time',
  'plan_split_time',
  'plan_move_time',
  'plan_remove_time',
]);

const HISTORY_LIMIT = 200;

const checkStatus = (value: string) => checked<Status>(STATUSES, 'status', value);
const checkPriority = (value: string) => checked<Priority>(PRIORITIES, 'priority', value);
const checkBucket = (value: string) => checked<Bucket>(BUCKETS, 'bucket', value);

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function delayOf(command: string): number {
  if (command === 'open_file' || command === 'reveal_file' || command === 'mcp_command') return 60;
  if (command === 'ai_plan_assistant') return 740;
  return 40;
}

function localMidnight(seconds: number): number {
  const d = new Date(seconds * 1000);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime() / 1000;
}

const quoted = (title: string) => `“${title}”`;
const short = (seconds: number) => formatDuration(seconds, 'short');
const pad2 = (n: number) => String(n).padStart(2, '0');
/** The local wall clock of epoch seconds, 24-hour: "09:05". */
const clock = (seconds: number) => {
  const d = new Date(seconds * 1000);
  return `${pad2(d.getHours())}:${pad2(d.getMinutes())}`;
};

/** A cell of CSV: kept as text where a spreadsheet would run it as a formula, quoted where it must be. */
function csvCell(value: string): string {
  const text = /^[=+\-@\t\r]/.test(value) ? `'${value}` : value;
  return /[",\r\n]/.test(text) ? `"${text.replaceAll('"', '""')}"` : text;
}

/** The done tasks' estimates against the time the spans hold for them, as the native report adds them up. */
function estimatesOf(done: readonly Task[], spans: readonly WorkSpan[]): Estimates {
  const tracked = new Map<number, number>();
  for (const task of done) if ((task.estimate_minutes ?? 0) > 0) tracked.set(task.id, 0);
  for (const span of spans) if (tracked.has(span.task_id)) tracked.set(span.task_id, tracked.get(span.task_id)! + span.end - span.start);
  const estimates: Estimates = { tasks: 0, estimated_minutes: 0, tracked_seconds: 0, projects: [], furthest: [] };
  const tasks: Estimates['furthest'] = [];
  for (const task of done) {
    const estimate = task.estimate_minutes ?? 0;
    if (estimate <= 0) continue;
    const seconds = tracked.get(task.id)!;
    let project = estimates.projects.find((p) => p.project === task.project);
    if (!project) estimates.projects.push((project = { project: task.project, tasks: 0, estimated_minutes: 0, tracked_seconds: 0 }));
    for (const figures of [estimates, project]) {
      figures.tasks += 1;
      figures.estimated_minutes += estimate;
      figures.tracked_seconds += seconds;
    }
    tasks.push({ task_id: task.id, title: task.title, project: task.project, estimated_minutes: estimate, tracked_seconds: seconds });
  }
  estimates.projects.sort((a, b) => b.estimated_minutes - a.estimated_minutes);
  const off = (t: (typeof tasks)[number]) => Math.abs(t.tracked_seconds - t.estimated_minutes * 60);
  estimates.furthest = tasks.sort((a, b) => off(b) - off(a)).slice(0, 5);
  return estimates;
}

export function createPreviewBackend({ empty, now = () => Math.floor(Date.now() / 1000), wait = sleep }: PreviewOptions): PreviewBackend {
  const state: PreviewState = empty ? { tasks: [], notes: [], routines: [], activity: [], entries: [] } : sampleState(now());
  let nextId = 100;
  const newId = () => nextId++;
  const journal: JournalEntry[] = [];
  let nextEntry = 1;
  // Syncing in the preview: a folder can be chosen, and no other computer ever writes to it.
  const sync: { folder: string | null; name: string } = { folder: null, name: 'This computer' };
  const syncStatus = (): SyncStatus => ({
    on: sync.folder != null,
    folder: sync.folder,
    name: sync.name,
    computers: [],
    problem: null,
    line: sync.folder != null ? 'Waiting for your other computers' : '',
  });

  const log = (summary: string, taskId: number | null) =>
    state.activity.unshift({ id: newId(), at: now(), task_id: taskId, summary });

  function taskById(id: unknown): Task {
    const task = state.tasks.find((t) => t.id === id);
    if (!task) throw nativeErrors.noRow;
    return task;
  }

  function stopTimer(task: Task, at: number) {
    if (task.timer_started_at == null) return;
    const start = task.timer_started_at;
    task.tracked_seconds += Math.max(0, at - start);
    task.timer_started_at = null;
    if (at > start) state.entries.push({ id: newId(), task_id: task.id, start, end: at });
  }

  function taskTime(id: unknown): TaskTime {
    const task = taskById(id);
    const entries = state.entries
      .filter((e) => e.task_id === task.id)
      .sort((a, b) => b.start - a.start || b.id - a.id)
      .map((e) => ({ id: e.id, task_id: e.task_id, started_at: e.start, ended_at: e.end }));
    return { task, entries };
  }

  function entryOf(task: Task, entryId: unknown) {
    const entry = state.entries.find((e) => e.id === entryId && e.task_id === task.id);
    if (!entry) throw 'That time entry no longer exists.';
    return entry;
  }

  /** The native side's rules for time on a task, with its texts. */
  function checkSpan(task: Task, start: number, end: number, except: number) {
    if (end <= start) throw 'The end must be after the start.';
    if (end > now()) throw "Time can't be in the future.";
    if (start < 0) throw 'The start must be after 1970.';
    if (task.timer_started_at != null && end > task.timer_started_at) throw `That overlaps the timer running on ${quoted(task.title)}: stop it first.`;
    const other = state.entries
      .filter((e) => e.task_id === task.id && e.id !== except && e.start < end && e.end > start)
      .sort((a, b) => a.start - b.start)[0];
    if (other) {
      const endDay = epochToDueDate(other.end) === epochToDueDate(other.start) ? '' : `${epochToDueDate(other.end)} `;
      throw `That overlaps time already tracked on ${quoted(task.title)} (${epochToDueDate(other.start)} ${clock(other.start)}–${endDay}${clock(other.end)}).`;
    }
  }

  /** Moves the task's tracked time by what its entries gained or lost. */
  function track(task: Task, seconds: number) {
    task.tracked_seconds = Math.max(0, task.tracked_seconds + seconds);
    task.updated_at = now();
  }

  function createTask(rawTitle: string, bucket: string = 'today', project = '', fields: Partial<Task> = {}): Task {
    const title = rawTitle.trim();
    if (!title) throw 'Give the task a name.';
    const at = now();
    const task = newTask(newId(), title, at, {
      bucket: checkBucket(bucket),
      project: project.trim(),
      sort_order: Math.max(0, ...state.tasks.map((t) => t.sort_order)) + 1,
      ...fields,
    });
    state.tasks.push(task);
    log(`Added ${quoted(title)}`, task.id);
    return task;
  }

  function updateTask(id: unknown, patch: TaskPatch): Task {
    const task = taskById(id);
    const oldTitle = task.title;
    const at = now();
    if (patch.title != null) {
      const title = patch.title.trim();
      if (!title) throw 'Give the task a name.';
      task.title = title;
    }
    if (patch.priority != null) checkPriority(patch.priority);
    if (patch.bucket != null) checkBucket(patch.bucket);
    if (patch.status != null) checkStatus(patch.status);
    if (patch.notes != null) task.notes = patch.notes;
    if (patch.priority != null) task.priority = patch.priority;
    if (patch.bucket != null) task.bucket = patch.bucket;
    if (patch.project != null) task.project = patch.project.trim();
    if (patch.estimate_minutes !== undefined) task.estimate_minutes = patch.estimate_minutes;
    if (patch.due_at !== undefined) task.due_at = patch.due_at;
    if (patch.remind_at !== undefined) task.remind_at = patch.remind_at;
    if (patch.sort_order != null) task.sort_order = patch.sort_order;
    if (patch.status != null && patch.status !== task.status) {
      // Done means the work stopped, whatever status the timer ran in.
      if (task.status === 'in_progress' || patch.status === 'done') stopTimer(task, at);
      if (patch.status === 'in_progress') task.timer_started_at = at;
      task.status = patch.status;
      task.completed_at = patch.status === 'done' ? at : null;
      log(`Moved ${quoted(oldTitle)} to ${statusOption(patch.status).label}`, task.id);
    }
    task.updated_at = at;
    return task;
  }

  const openNotes = () =>
    state.notes.filter((n) => n.done_at == null).sort((a, b) => b.created_at - a.created_at || b.id - a.id);

  function noteById(id: unknown) {
    const note = state.notes.find((n) => n.id === id);
    if (!note) throw nativeErrors.noRow;
    return note;
  }

  function saveRoutine(input: Routine): Routine {
    const title = input.title.trim();
    if (!title) throw 'Give the routine a name.';
    checkPriority(input.priority);
    const days = [...new Set(input.days.filter((d) => Number.isInteger(d) && d >= 0 && d <= 6))].sort((a, b) => a - b);
    if (days.length === 0) throw 'Pick at least one day.';
    if (input.remind_minute != null && (input.remind_minute < 0 || input.remind_minute >= 24 * 60)) {
      throw 'Pick a reminder time within the day.';
    }
    const saved: Routine = { ...input, title, project: (input.project ?? '').trim(), days, last_run_on: input.last_run_on ?? null };
    if (input.id != null) {
      const index = state.routines.findIndex((r) => r.id === input.id);
      if (index < 0) throw 'That routine no longer exists.';
      state.routines[index] = saved;
      return saved;
    }
    saved.id = newId();
    state.routines.push(saved);
    log(`Added the routine ${quoted(title)}`, null);
    const at = now();
    if (saved.active && days.includes(new Date(at * 1000).getDay())) {
      const remindAt = saved.remind_minute == null ? null : localMidnight(at) + saved.remind_minute * 60;
      createTask(title, 'today', saved.project, {
        priority: saved.priority,
        estimate_minutes: saved.estimate_minutes,
        remind_at: remindAt,
        routine_id: saved.id,
      });
    }
    return saved;
  }

  // Every stretch of tracked time inside [from, to), clipped to it and to now: one to three made-up
  // stretches of work on every weekday of the period from the tasks that have a project, the runs
  // stopped in this preview, and each running timer (flagged) up to now, as the native side counts
  // its time entries and running timers.
  function trackedSpans(from: number, to: number) {
    const at = now();
    const withProject = state.tasks.filter((t) => t.project);
    const spans: { task_id: number; title: string; project: string; start: number; end: number; running: boolean }[] = [];
    const clip = (task: Pick<Task, 'id' | 'title' | 'project'>, start: number, end: number, running = false) => {
      const s = Math.max(start, from);
      const e = Math.min(end, to, at);
      if (e > s || (running && e === s)) spans.push({ task_id: task.id, title: task.title, project: task.project, start: s, end: e, running });
    };
    for (let day = localMidnight(from); day < to && withProject.length > 0; ) {
      const date = new Date(day * 1000);
      const weekday = date.getDay();
      if (weekday >= 1 && weekday <= 5) {
        const count = 1 + (date.getDate() % 3);
        for (let i = 0; i < count; i++) {
          const task = withProject[(date.getDate() + i * 5) % withProject.length];
          const start = day + (9 + i * 2) * 3600 + ((date.getDate() * 7) % 4) * 900;
          clip(task, start, start + (45 + ((date.getDate() + i) % 4) * 20) * 60);
        }
      }
      day = new Date(date.getFullYear(), date.getMonth(), date.getDate() + 1).getTime() / 1000;
    }
    for (const entry of state.entries) {
      const task = state.tasks.find((t) => t.id === entry.task_id) ?? { id: entry.task_id, title: 'Deleted task', project: '' };
      clip(task, entry.start, entry.end);
    }
    for (const task of state.tasks) if (task.timer_started_at != null && at > from) clip(task, task.timer_started_at, at, true);
    return spans.sort((a, b) => a.start - b.start);
  }

  function report(from: number, to: number) {
    if (to <= from) throw 'The report period is empty.';
    const cutoff = Math.min(to, now());
    const done = state.tasks
      .filter((t) => t.completed_at != null && t.completed_at >= from && t.completed_at < to)
      .sort((a, b) => a.completed_at! - b.completed_at!);
    const spans = trackedSpans(from, to)
      .filter((s) => s.end > s.start)
      .map(({ task_id, title, project, start, end }) => ({ task_id, title, project, start, end }));
    return {
      from,
      to,
      done,
      added: state.tasks.filter((t) => t.created_at >= from && t.created_at < to).length,
      spans,
      overdue: state.tasks
        .filter((t) => t.status !== 'done' && t.due_at != null && t.due_at < cutoff)
        .sort((a, b) => a.due_at! - b.due_at!),
      estimates: estimatesOf(done, spans),
    };
  }

  /** The period's entries (not the made-up work) as the native side writes them for a spreadsheet. */
  function entriesCsv(from: number, to: number): string {
    if (to <= from) throw 'The report period is empty.';
    const rows = ['date,start,end,minutes,task,project,status'];
    for (const entry of [...state.entries].sort((a, b) => a.start - b.start)) {
      const start = Math.max(entry.start, from);
      const end = Math.min(entry.end, to);
      if (end <= start) continue;
      const task = state.tasks.find((t) => t.id === entry.task_id);
      const cells = [task?.title ?? 'Deleted task', task?.project ?? '', task?.status ?? ''].map(csvCell);
      rows.push([epochToDueDate(start), clock(start), clock(end), String(Math.floor((end - start + 30) / 60)), ...cells].join(','));
    }
    return rows.map((row) => `${row}\r\n`).join('');
  }

  function trackedTime(from: number, to: number) {
    if (to <= from) throw 'The report period is empty.';
    const at = now();
    const spans = trackedSpans(from, to);
    return {
      seconds: spans.reduce((sum, s) => sum + s.end - s.start, 0),
      running: at < to ? spans.filter((s) => s.running).length : 0,
      at,
    };
  }

  // One proposal of every kind, the new task with a bucket, a due date and a reminder, so the whole
  // panel can be tried without the service.
  function assistantAnswer(request: ArgsOf<'ai_plan_assistant'>['request']): ResultOf<'ai_plan_assistant'> {
    const first = request?.tasks?.[0];
    const inTwoDays = now() + 2 * DAY;
    return {
      reply: "Here's a start: one new task for this week, a nudge on something already open, a routine to keep Fridays tidy and a note so nothing slips.",
      actions: [
        {
          type: 'create_task',
          title: 'Call the printer about the workshop flyers',
          bucket: 'this_week',
          priority: 'high',
          due_date: epochToDueDate(inTwoDays),
          remind_at: `${epochToDueDate(inTwoDays)}T09:00`,
          estimate_minutes: 15,
          project: 'Workshop',
          reason: 'The flyers need a day to print.',
        },
        { type: 'update_task', task_id: first?.id ?? null, bucket: 'today', reason: first ? `“${first.title}” is next in line.` : 'Keep the list moving.' },
        { type: 'add_routine', title: 'Clear the inbox', days: [5], remind_time: '16:00', estimate_minutes: 20, reason: 'A short weekly sweep keeps Monday calm.' },
        { type: 'add_note', notes: 'Ask Orvel about the venue deposit', reason: 'You mentioned it; a note keeps it from slipping.' },
      ],
    };
  }

  const handlers: Handlers = {
    plan_list_tasks: () =>
      state.tasks
        .filter((t) => t.status !== 'done' || (t.completed_at != null && t.completed_at >= now() - KEEP_DONE))
        .sort((a, b) => a.sort_order - b.sort_order || a.id - b.id),
    plan_create_task: ({ title, bucket, project, patch }) => {
      const task = createTask(String(title), bucket ?? 'today', project ?? '');
      return patch ? updateTask(task.id, patch) : task;
    },
    plan_update_task: ({ id, patch }) => updateTask(id, patch ?? {}),
    plan_toggle_timer: ({ id }) => {
      const task = taskById(id);
      if (task.timer_started_at != null) stopTimer(task, now());
      else task.timer_started_at = now();
      return task;
    },
    plan_delete_task: ({ id }) => {
      const task = taskById(id);
      state.tasks = state.tasks.filter((t) => t !== task);
      log(`Deleted ${quoted(task.title)}`, null);
      return null;
    },
    plan_attach_file: ({ id, path }) => {
      const task = taskById(id);
      // The last component, ignoring empty and "." ones, as the native side names files.
      const name = path.split('/').filter((part) => part !== '' && part !== '.').pop() ?? '';
      if (!name || name === '..') throw "That isn't a file.";
      if (!task.files.some((f) => f.path === path)) task.files.push({ id: newId(), path, name, added_at: now(), exists: true });
      log(`Attached ${name}`, task.id);
      return task;
    },
    plan_detach_file: ({ id, fileId }) => {
      const task = taskById(id);
      task.files = task.files.filter((f) => f.id !== fileId);
      return task;
    },
    plan_add_comment: ({ id, body }) => {
      const text = String(body).trim();
      if (!text) throw 'Write something first.';
      const task = taskById(id);
      task.comments.push({ id: newId(), body: text, created_at: now() });
      return task;
    },
    plan_list_notes: () => openNotes(),
    plan_add_note: ({ body }) => {
      const text = String(body).trim();
      if (!text) throw 'Write something first.';
      state.notes.push({ id: newId(), body: text, created_at: now(), done_at: null });
      return openNotes();
    },
    plan_finish_note: ({ id }) => {
      noteById(id).done_at = now();
      return openNotes();
    },
    plan_note_to_task: ({ id }) => {
      const note = noteById(id);
      const title = [...note.body.split('\n')[0].replace(/\r$/, '')].slice(0, 140).join('');
      const task = createTask(title);
      if (note.body.trim() !== task.title) task.notes = note.body;
      note.done_at = now();
      return task;
    },
    plan_activity: ({ limit }) => state.activity.slice(0, Math.min(500, Math.max(1, limit ?? 50))),
    plan_time_entries: ({ id }) => taskTime(id),
    plan_add_time: ({ id, start, end }) => {
      const task = taskById(id);
      checkSpan(task, start, end, 0);
      state.entries.push({ id: newId(), task_id: task.id, start, end });
      track(task, end - start);
      log(`Added ${short(end - start)} to ${quoted(task.title)}`, task.id);
      return taskTime(id);
    },
    plan_change_time: ({ id, entryId, start, end }) => {
      const task = taskById(id);
      const entry = entryOf(task, entryId);
      if (entry.start === start && entry.end === end) return taskTime(id);
      checkSpan(task, start, end, entry.id);
      const before = entry.end - entry.start;
      Object.assign(entry, { start, end });
      track(task, end - start - before);
      log(
        before === end - start
          ? `Changed when ${short(before)} on ${quoted(task.title)} was tracked`
          : `Changed time on ${quoted(task.title)}: ${short(before)} → ${short(end - start)}`,
        task.id,
      );
      return taskTime(id);
    },
    plan_split_time: ({ id, entryId, at }) => {
      const task = taskById(id);
      const entry = entryOf(task, entryId);
      if (at <= entry.start || at >= entry.end) throw 'Split the time between its start and its end.';
      state.entries.push({ id: newId(), task_id: task.id, start: at, end: entry.end });
      log(`Split ${short(entry.end - entry.start)} on ${quoted(task.title)} into ${short(at - entry.start)} and ${short(entry.end - at)}`, task.id);
      entry.end = at;
      track(task, 0);
      return taskTime(id);
    },
    plan_move_time: ({ id, entryId, toTask }) => {
      const task = taskById(id);
      const entry = entryOf(task, entryId);
      if (toTask === task.id) return taskTime(id);
      const target = taskById(toTask);
      checkSpan(target, entry.start, entry.end, entry.id);
      entry.task_id = target.id;
      track(task, entry.start - entry.end);
      track(target, entry.end - entry.start);
      log(`Moved ${short(entry.end - entry.start)} from ${quoted(task.title)} to ${quoted(target.title)}`, task.id);
      return taskTime(id);
    },
    plan_remove_time: ({ id, entryId }) => {
      const task = taskById(id);
      const entry = entryOf(task, entryId);
      state.entries = state.entries.filter((e) => e !== entry);
      track(task, entry.start - entry.end);
      log(`Removed ${short(entry.end - entry.start)} from ${quoted(task.title)}`, task.id);
      return taskTime(id);
    },
    plan_list_routines: () =>
      [...state.routines].sort((a, b) => a.title.localeCompare(b.title, undefined, { sensitivity: 'base' })),
    plan_save_routine: ({ routine }) => saveRoutine(routine),
    plan_delete_routine: ({ id }) => {
      if (!state.routines.some((r) => r.id === id)) throw 'That routine no longer exists.';
      state.routines = state.routines.filter((r) => r.id !== id);
      return null;
    },
    plan_history: ({ limit }) =>
      journal
        .slice(-Math.min(1000, Math.max(1, limit ?? HISTORY_LIMIT)))
        .reverse()
        .map((entry) => historyEntry(entry, journal)),
    plan_history_changes: ({ id }) => counted(entryById(id).changes).map(describe),
    plan_undo: ({ ids, skipConflicts }) => undo(ids, skipConflicts === true),
    plan_redo: () => redo(),
    plan_batch: ({ calls }) =>
      change('assistant', () =>
        (Array.isArray(calls) ? calls : []).map(({ command, args }): BatchResult => {
          if (!BATCHABLE.has(command)) return { error: nativeErrors.unknownCommand(command) };
          // Each call is rolled back alone when it fails; the rest still run.
          const saved = structuredClone(state);
          try {
            return { answer: structuredClone(run(command as CommandName, args ?? {})) };
          } catch (error) {
            Object.assign(state, saved);
            return { error: typeof error === 'string' ? error : String(error) };
          }
        }),
      ),
    plan_report: ({ from, to }) => report(from, to),
    plan_report_csv: ({ from, to }) => entriesCsv(from, to),
    plan_tracked_time: ({ from, to }) => trackedTime(from, to),
    save_text_file: () => null,
    ai_plan_assistant: ({ request }) => assistantAnswer(request),
    dayweaver_status: () => ({
      path: '/Users/sam/Library/Application Support/Dayweaver Workspace/workspace-db.json',
      imported_at: now() - 3600,
    }),
    dayweaver_import: () => ({ tasks: 0, events: 0, notes: 0, routines: 0, files: 0, skipped: 28 }),
    open_file: () => null,
    reveal_file: () => null,
    mcp_command: () => ({ command: DEFAULT_MCP_PATH, args: ['--mcp'] }),
    updates_enabled: () => false,
    sync_status: () => syncStatus(),
    sync_start: ({ folder }) => {
      if (!folder.startsWith('/')) throw 'Choose a folder that exists.';
      sync.folder = folder;
      return syncStatus();
    },
    sync_stop: () => {
      sync.folder = null;
      return syncStatus();
    },
    sync_rename: ({ name }) => {
      const trimmed = name.trim();
      if (trimmed === '') throw 'Give this computer a name.';
      if (new TextEncoder().encode(trimmed).length > 240) throw 'That name is too long.';
      sync.name = trimmed;
      return syncStatus();
    },
  };

  function run(name: CommandName, args: object): unknown {
    const missing = REQUIRED[name]?.find((key) => !Object.hasOwn(args, key));
    if (missing) throw nativeErrors.missingKey(name, missing);
    return (handlers[name] as (args: object) => unknown)(args);
  }

  /** Keeps an entry for the rows changed since `before`, if any were. */
  function record(before: Rows, fields: Pick<JournalEntry, 'source' | 'kind'> & { summary?: string }): JournalEntry | undefined {
    const changes = diff(before, flatten(state));
    if (changes.length === 0) return undefined;
    const { summary = summarize(changes), ...rest } = fields;
    const entry: JournalEntry = { id: nextEntry++, at: now(), client: '', summary, undoneBy: null, changes, ...rest };
    journal.push(entry);
    return entry;
  }

  /** Runs one change whole or not at all, and journals it. */
  function change<T>(source: ChangeSource, make: () => T): T {
    const saved = structuredClone(state);
    const before = flatten(state);
    let result: T;
    try {
      result = make();
    } catch (error) {
      Object.assign(state, saved);
      throw error;
    }
    record(before, { source, kind: 'change' });
    return result;
  }

  function entryById(id: unknown): JournalEntry {
    const entry = journal.find((e) => e.id === id);
    if (!entry) throw nativeErrors.noRow;
    return entry;
  }

  const standing = (entry: JournalEntry) => !isUndone(entry, journal);

  /**
   * Takes the entries back (newest first) as one change of the window's, which logs its summary.
   * A row a later change moved on blocks the lot, unless the rest is asked for.
   */
  function takeBack(entries: JournalEntry[], skipConflicts: boolean, kind: 'undo' | 'redo', summary: string): UndoOutcome {
    const rows = flatten(state);
    let applied = 0;
    const blocked = entries.flatMap((entry) => {
      const found = revert(rows, entry.id, entry.changes);
      applied += counted(entry.changes).length - found.filter((b) => b.change.table !== 'activity').length;
      return found;
    });
    const { conflicts, text } = conflictsOf(blocked);
    if (blocked.length > 0 && !skipConflicts) return { undone: [], summary: '', blocked: text, conflicts };
    if (blocked.length > 0 && applied === 0) throw text;
    const before = flatten(state);
    Object.assign(state, rebuild(rows));
    log(summary, null);
    const made = record(before, { source: 'window', kind, summary })!;
    for (const entry of entries) entry.undoneBy = made.id;
    return { undone: entries.map((e) => e.id), summary, blocked: blocked.length > 0 ? text : null, conflicts };
  }

  function undo(ids: number[] | undefined, skipConflicts: boolean): UndoOutcome {
    const entries = (
      ids
        ? journal.filter((e) => ids.includes(e.id) && standing(e))
        : journal.filter((e) => e.source === 'window' && e.kind !== 'undo' && standing(e)).slice(-1)
    ).sort((a, b) => b.id - a.id);
    if (entries.length === 0) throw nativeErrors.nothingToUndo;
    const summary = entries.length === 1 ? `Undid ${quoted(entries[0].summary)}` : `Undid ${entries.length} changes`;
    return takeBack(entries, skipConflicts, 'undo', summary);
  }

  /** A redo undoes the newest undo made in the window, unless a new change was made there since. */
  function redo(): UndoOutcome {
    const last = journal.findLast((e) => e.source === 'window' && (e.kind === 'change' || (e.kind === 'undo' && standing(e))));
    if (!last || last.kind !== 'undo') throw nativeErrors.nothingToRedo;
    const outcome = takeBack([last], false, 'redo', last.summary.replace(/^Undid /, 'Redid '));
    if (outcome.blocked) throw outcome.blocked;
    return outcome;
  }

  const calls: { command: string; args: object }[] = [];
  return {
    calls,
    async answer(command, args) {
      calls.push({ command, args: structuredClone(args) });
      await wait(delayOf(command));
      if (!Object.hasOwn(handlers, command)) throw nativeErrors.unknownCommand(command);
      const name = command as CommandName;
      // Copies, so that a page holding an answer never sees later changes made in place.
      if (!WRITES.has(name)) return structuredClone(run(name, args));
      return structuredClone(change('window', () => run(name, args)));
    },
  };
}

declare global {
  interface Window {
    __dwvPreview?: PreviewBackend;
  }
}

let shared: PreviewBackend | null = null;

/** The page's one preview, seeded on first use; "?demo=new" starts it empty. */
export function previewBackend(): PreviewBackend {
  if (!shared) {
    shared = createPreviewBackend({ empty: new URLSearchParams(window.location.search).get('demo') === 'new' });
    // Browser tests read what the page sent, and change the plan behind its back, through this.
    window.__dwvPreview = shared;
  }
  return shared;
}
