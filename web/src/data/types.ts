// Records as they cross the command bridge. Times are whole Unix seconds; absent values are null.

// The plan's words as stored, in the order they are shown. The native side keeps the same lists;
// the contract test holds the two together.
export const STATUS_VALUES = ['todo', 'in_progress', 'waiting', 'done'] as const;
export const PRIORITY_VALUES = ['low', 'normal', 'high', 'urgent'] as const;
export const BUCKET_VALUES = ['today', 'this_week', 'next_week', 'backlog'] as const;

export type Status = (typeof STATUS_VALUES)[number];
export type Priority = (typeof PRIORITY_VALUES)[number];
export type Bucket = (typeof BUCKET_VALUES)[number];

export interface TaskFile {
  id: number;
  path: string;
  name: string;
  added_at: number;
  exists: boolean;
}

export interface TaskComment {
  id: number;
  body: string;
  created_at: number;
}

export interface Task {
  id: number;
  title: string;
  notes: string;
  status: Status;
  priority: Priority;
  bucket: Bucket;
  project: string;
  estimate_minutes: number | null;
  tracked_seconds: number;
  timer_started_at: number | null;
  due_at: number | null;
  sort_order: number;
  created_at: number;
  updated_at: number;
  completed_at: number | null;
  remind_at: number | null;
  routine_id: number | null;
  files: TaskFile[];
  comments: TaskComment[];
}

/** Only the keys being changed; null clears `estimate_minutes`, `due_at` or `remind_at`. */
export interface TaskPatch {
  title?: string;
  notes?: string;
  status?: Status;
  priority?: Priority;
  bucket?: Bucket;
  project?: string;
  estimate_minutes?: number | null;
  due_at?: number | null;
  remind_at?: number | null;
  sort_order?: number;
}

export interface QuickNote {
  id: number;
  body: string;
  created_at: number;
  done_at: number | null;
}

export interface Activity {
  id: number;
  at: number;
  task_id: number | null;
  summary: string;
}

export interface Routine {
  id: number | null;
  title: string;
  project: string;
  priority: Priority;
  estimate_minutes: number | null;
  days: number[];
  remind_minute: number | null;
  active: boolean;
  last_run_on?: string | null;
}

export interface WorkSpan {
  task_id: number;
  title: string;
  project: string;
  start: number;
  end: number;
}

/** The time tracked in a period as the report counts it, read at `at`. */
export interface TrackedTime {
  seconds: number;
  /** Timers running at `at` inside the period: each adds a second per second until it stops. */
  running: number;
  at: number;
}

/** Done tasks that had an estimate (0 counts as none), against the time tracked on them in the period. */
export interface EstimateFigures {
  tasks: number;
  estimated_minutes: number;
  tracked_seconds: number;
}

export interface Estimates extends EstimateFigures {
  /** By project ("" for none), the largest estimate first. */
  projects: (EstimateFigures & { project: string })[];
  /** At most five, the furthest off their estimate (by time, either way) first. */
  furthest: { task_id: number; title: string; project: string; estimated_minutes: number; tracked_seconds: number }[];
}

export interface Report {
  from: number;
  to: number;
  done: Task[];
  added: number;
  spans: WorkSpan[];
  overdue: Task[];
  estimates: Estimates;
}

/** One finished run of time on a task. */
export interface TimeEntry {
  id: number;
  task_id: number;
  started_at: number;
  ended_at: number;
}

/** A task with its time entries, newest first: what every change to the entries answers. */
export interface TaskTime {
  task: Task;
  entries: TimeEntry[];
}

export interface DayweaverStatus {
  path: string | null;
  imported_at: number | null;
}

export interface ImportSummary {
  tasks: number;
  events: number;
  notes: number;
  routines: number;
  files: number;
  skipped: number;
}

/** What the assistant panel sends: the user's words, the local time and a bounded view of the plan. */
export interface AssistantRequest {
  message: string;
  /** Local "YYYY-MM-DDTHH:MM (Weekday)", the weekday in English. */
  now: string;
  tasks: {
    id: number;
    title: string;
    status: Status;
    priority: Priority;
    bucket: Bucket;
    project: string;
    due_date: string | null;
  }[];
  projects: string[];
}

/** One change the assistant proposes; a key that is absent or null does not apply. */
export interface AssistantProposal {
  type: 'create_task' | 'update_task' | 'add_routine' | 'add_note' | (string & {});
  task_id?: number | null;
  title?: string | null;
  notes?: string | null;
  status?: string | null;
  priority?: string | null;
  bucket?: string | null;
  project?: string | null;
  due_date?: string | null;
  estimate_minutes?: number | null;
  remind_at?: string | null;
  days?: number[] | null;
  remind_time?: string | null;
  reason?: string | null;
}

/** The AI service's answer, passed through unchanged. */
export interface AssistantAnswer {
  reply: string;
  actions: AssistantProposal[];
}

/** Where a change to the plan came from. */
export type ChangeSource = 'window' | 'mcp' | 'assistant' | 'routines' | 'import' | 'reminders' | 'command line' | 'computer';

/** Another computer that syncs through the same folder, as this one last saw it. */
export interface OtherComputer {
  name: string;
  /** When its newest change merged in here was written (epoch seconds); 0 before any. */
  wrote_at: number;
  /** Everything it wrote to the folder is merged in. */
  in_step: boolean;
  /** "1 file from laptop could not be read", or null. */
  unreadable: string | null;
}

/** Syncing with the user's other computers through a shared folder. */
export interface SyncStatus {
  on: boolean;
  folder: string | null;
  /** This computer's name in the folder. */
  name: string;
  computers: OtherComputer[];
  /** Why syncing is paused (the folder is gone), or null. */
  problem: string | null;
  /** The sidebar's line: "In step with 2 other computers", or what is wrong; empty when off. */
  line: string;
}

/** One change as the plan's journal keeps it. */
export interface HistoryEntry {
  id: number;
  at: number;
  source: ChangeSource;
  /** The MCP client's own name for source 'mcp', the computer's for 'computer'; empty otherwise. */
  client: string;
  /** One line in the activity log's words. */
  summary: string;
  /** An undo or a redo is itself a change, journalled as such. */
  kind: 'change' | 'undo' | 'redo';
  /** Undone, and not redone since. */
  undone: boolean;
  /** How many rows of the plan it changed. */
  changes: number;
}

/** A row that an undo would have overwritten: a later change touched it, or it is gone. */
export interface UndoConflict {
  entry: number;
  task_id: number | null;
  title: string;
  field: string;
}

export interface UndoOutcome {
  /** The entries undone (or, for a redo, redone); empty when the undo was blocked. */
  undone: number[];
  summary: string;
  /** What stood in the way, in words, or null when nothing did. */
  blocked: string | null;
  conflicts: UndoConflict[];
}

/** One command of a batch that runs as a single change. */
export interface BatchCall {
  command: string;
  args: object;
}

/** Each call's answer or its own failure, in the calls' order. */
export type BatchResult = { answer: unknown } | { error: string };
