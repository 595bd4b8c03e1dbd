// The preview's journal: each change to the in-memory plan kept as the rows it changed, before and
// after, so that it can be listed, described and undone as the native side's journal is. The plan
// is looked at as rows of tables (a task's files and updates are rows of their own), which is what
// an undo compares and puts back.
import type { ChangeSource, HistoryEntry, UndoConflict } from '../types';
import type { PreviewState } from './seed';

type Table = 'tasks' | 'files' | 'comments' | 'notes' | 'routines' | 'entries' | 'activity';
type Row = Record<string, unknown>;

interface FlatRow {
  table: Table;
  row: Row;
}

/** The plan as rows, keyed by table and id. */
export type Rows = Map<string, FlatRow>;

/** One row as one change left it; `title` names it for people (a file or update by its task). */
export interface RowChange {
  key: string;
  table: Table;
  before: Row | null;
  after: Row | null;
  task_id: number | null;
  title: string;
}

export interface JournalEntry {
  id: number;
  at: number;
  source: ChangeSource;
  client: string;
  summary: string;
  kind: HistoryEntry['kind'];
  /** The undo (or redo) that took this entry back; it stands undone while that one stands. */
  undoneBy: number | null;
  changes: RowChange[];
}

/** Undone, and not brought back since: the entry that undid it has not been undone itself. */
export function isUndone(entry: JournalEntry, journal: readonly JournalEntry[]): boolean {
  if (entry.undoneBy == null) return false;
  return journal.find((e) => e.id === entry.undoneBy)?.undoneBy == null;
}

export function flatten(state: PreviewState): Rows {
  const rows: Rows = new Map();
  const put = (table: Table, id: string | number, row: Row) => rows.set(`${table}:${id}`, { table, row });
  for (const { files, comments, ...task } of state.tasks) {
    put('tasks', task.id, task);
    for (const file of files) put('files', file.id, { ...file, task_id: task.id });
    for (const comment of comments) put('comments', comment.id, { ...comment, task_id: task.id });
  }
  for (const note of state.notes) put('notes', note.id, { ...note });
  for (const routine of state.routines) put('routines', routine.id as number, { ...routine });
  for (const entry of state.entries) put('entries', entry.id, { ...entry });
  for (const line of state.activity) put('activity', line.id, { ...line });
  return rows;
}

/** The plan made from rows again, each list in the order the preview keeps it. */
export function rebuild(rows: Rows): PreviewState {
  const of = (table: Table) =>
    [...rows.values()].filter((r) => r.table === table).map((r) => structuredClone(r.row) as Row & { id: number; task_id: number });
  const byId = (a: { id: number }, b: { id: number }) => a.id - b.id;
  const children = (table: Table, taskId: number) =>
    of(table)
      .filter((row) => row.task_id === taskId)
      .sort(byId)
      .map(({ task_id: _, ...row }) => row);
  return {
    tasks: of('tasks').map((task) => ({ ...task, files: children('files', task.id), comments: children('comments', task.id) })) as unknown as PreviewState['tasks'],
    notes: of('notes') as unknown as PreviewState['notes'],
    routines: of('routines') as unknown as PreviewState['routines'],
    entries: of('entries').sort(byId) as unknown as PreviewState['entries'],
    activity: of('activity').sort((a, b) => b.id - a.id) as unknown as PreviewState['activity'],
  };
}

const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

/** The fields whose values differ between two states of a row. */
function changedFields(a: Row, b: Row): string[] {
  return [...new Set([...Object.keys(a), ...Object.keys(b)])].filter((field) => !same(a[field], b[field]));
}

const quoted = (text: string) => `“${text}”`;

function titleOf(table: Table, row: Row, rows: Rows[]): string {
  switch (table) {
    case 'tasks':
      return String(row.title);
    case 'notes':
      return String(row.body).split('\n')[0];
    case 'routines':
      return String(row.title);
    case 'activity':
      return String(row.summary);
    default: {
      // A file, an update or a run of time is named by its task, which may be gone on one side.
      for (const source of rows) {
        const task = source.get(`tasks:${row.task_id}`);
        if (task) return String(task.row.title);
      }
      return '';
    }
  }
}

export function diff(before: Rows, after: Rows): RowChange[] {
  const changes: RowChange[] = [];
  for (const key of new Set([...before.keys(), ...after.keys()])) {
    const a = before.get(key);
    const b = after.get(key);
    if (a && b && changedFields(a.row, b.row).length === 0) continue;
    const { table, row } = (b ?? a)!;
    const taskId = table === 'tasks' ? (row.id as number) : table === 'notes' || table === 'routines' ? null : ((row.task_id as number | null) ?? null);
    changes.push({ key, table, before: a?.row ?? null, after: b?.row ?? null, task_id: taskId, title: titleOf(table, row, [after, before]) });
  }
  return changes;
}

/** How a field is named to people, in a conflict and in a change's line. */
const FIELD_WORDS: Record<string, string> = {
  title: 'name',
  notes: 'notes',
  status: 'status',
  priority: 'priority',
  bucket: 'list',
  project: 'project',
  estimate_minutes: 'estimate',
  due_at: 'due date',
  remind_at: 'reminder',
};
const fieldWords = (fields: readonly string[]) => fields.map((f) => FIELD_WORDS[f] ?? f).join(', ');

// Kept up to date by every change, or following another field: a later change to them alone is no
// reason to refuse an undo, and they are put back only while nothing else has moved them.
const FOLLOWING = new Set(['updated_at', 'completed_at']);
// Shown in a change's line by what they mean rather than by their names.
const LINE_WORDS: Record<string, string> = {
  ...FIELD_WORDS,
  timer_started_at: 'timer',
  tracked_seconds: 'tracked time',
  sort_order: 'order',
  done_at: 'cleared',
  remind_minute: 'reminder',
};

/** One line for one changed row, as History shows it under its entry. */
export function describe(change: RowChange): string {
  const t = quoted(change.title);
  const kind = change.before == null ? 'added' : change.after == null ? 'deleted' : 'changed';
  const fields = () =>
    changedFields(change.before!, change.after!)
      .filter((f) => !FOLLOWING.has(f))
      .map((f) => LINE_WORDS[f] ?? f)
      .join(', ');
  switch (change.table) {
    case 'tasks':
      return kind === 'added' ? `Added task ${t}` : kind === 'deleted' ? `Deleted task ${t}` : `Changed ${t}: ${fields()}`;
    case 'comments':
      return kind === 'added' ? `Added an update to ${t}` : kind === 'deleted' ? `Removed an update from ${t}` : `Changed an update on ${t}`;
    case 'files':
      return kind === 'added' ? `Attached a file to ${t}` : kind === 'deleted' ? `Removed a file from ${t}` : `Changed a file of ${t}`;
    case 'notes':
      return kind === 'added' ? `Added a quick note ${t}` : kind === 'deleted' ? `Removed a quick note ${t}` : `Changed a quick note ${t}`;
    case 'routines':
      return kind === 'added' ? `Added routine ${t}` : kind === 'deleted' ? `Deleted routine ${t}` : `Changed routine ${t}: ${fields()}`;
    case 'entries':
      return kind === 'deleted' ? `Removed tracked time from ${t}` : kind === 'added' ? `Tracked time on ${t}` : `Changed tracked time on ${t}`;
    case 'activity':
      return change.title;
  }
}

/** The rows a change counts as changed: the activity lines it wrote are not counted. */
export const counted = (changes: readonly RowChange[]) => changes.filter((c) => c.table !== 'activity');

/**
 * The entry's one line: the first activity line the change wrote (with how many more), or, for a
 * change that wrote none, the line of the first row it changed.
 */
export function summarize(changes: readonly RowChange[]): string {
  const lines = changes
    .filter((c) => c.table === 'activity' && c.before == null)
    .map((c) => c.after!)
    .sort((a, b) => (a.id as number) - (b.id as number));
  if (lines.length > 0) return lines.length === 1 ? String(lines[0].summary) : `${lines[0].summary} and ${lines.length - 1} more`;
  const first = counted(changes)[0];
  return first ? describe(first) : '';
}

/**
 * The tables of rows that belong to the task and that none of `changes` made. Its time entries are
 * not among them: they outlive the task, as the native side keeps them.
 */
function laterChildren(rows: Rows, taskId: number | null, changes: readonly RowChange[]): string[] {
  const own = new Set(changes.map((c) => c.key));
  const tables = new Set<string>();
  for (const [key, { table, row }] of rows) {
    if ((table === 'files' || table === 'comments') && row.task_id === taskId && !own.has(key)) tables.add(table);
  }
  return [...tables];
}

interface Blocked {
  change: RowChange;
  entry: number;
  fields: string[];
}

/**
 * Puts the rows of `changes` back as they were before them, newest row first. A row a later change
 * has moved on (a field it set now holds something else, or the row is gone) is left as it is and
 * reported.
 */
export function revert(rows: Rows, entry: number, changes: readonly RowChange[]): Blocked[] {
  const blocked: Blocked[] = [];
  for (const change of [...changes].reverse()) {
    const from = change.after;
    const to = change.before;
    const current = rows.get(change.key)?.row;
    if (from && !current) {
      blocked.push({ change, entry, fields: [] });
      continue;
    }
    if (!from) {
      // The row comes back as it was, under its own id.
      rows.set(change.key, { table: change.table, row: structuredClone(to!) });
      continue;
    }
    const fields = to ? changedFields(from, to) : Object.keys(from);
    const moved = fields.filter((f) => !FOLLOWING.has(f) && !same(current![f], from[f]));
    if (moved.length > 0) {
      blocked.push({ change, entry, fields: moved });
      continue;
    }
    if (!to) {
      // A task that has gained updates, files or time since is not taken away with them.
      const gained = change.table === 'tasks' ? laterChildren(rows, change.task_id, changes) : [];
      if (gained.length > 0) {
        blocked.push({ change, entry, fields: gained });
        continue;
      }
      rows.delete(change.key);
      continue;
    }
    const row = { ...current! };
    for (const f of fields) if (!FOLLOWING.has(f) || same(current![f], from[f])) row[f] = structuredClone(to[f]);
    rows.set(change.key, { table: change.table, row });
  }
  return blocked;
}

/** What stood in the way, one conflict per row, and the words that say it. */
export function conflictsOf(blocked: readonly Blocked[]): { conflicts: UndoConflict[]; text: string } {
  // One conflict per row, named by the first of its fields that moved.
  const conflicts = blocked.map(({ change, entry, fields }) => ({ entry, task_id: change.task_id, title: change.title, field: fields[0] ?? '' }));
  const said = new Set<string>();
  const text = conflicts
    .filter(({ title, field }) => !said.has(`${title}\n${field}`) && said.add(`${title}\n${field}`))
    .map(({ title, field }) => (field === '' ? `${quoted(title)} has been deleted since.` : `${quoted(title)} was changed again since (${fieldWords([field])}).`))
    .join(' ');
  return { conflicts, text };
}

export function historyEntry(entry: JournalEntry, journal: readonly JournalEntry[]): HistoryEntry {
  const { id, at, source, client, summary, kind } = entry;
  return { id, at, source, client, summary, kind, undone: isUndone(entry, journal), changes: counted(entry.changes).length };
}
