// The one contract between the front end and the native side: every command the pages call, with
// its argument object and its answer. The bridge, `planService`, the direct commands and the browser
// preview are all typed against it, so a renamed command, a misspelt key or a changed answer shape
// fails the type check instead of a user's click.
import type {
  Activity,
  AssistantAnswer,
  AssistantRequest,
  BatchCall,
  BatchResult,
  Bucket,
  DayweaverStatus,
  HistoryEntry,
  ImportSummary,
  QuickNote,
  Report,
  Routine,
  SyncStatus,
  Task,
  TaskPatch,
  TaskTime,
  TrackedTime,
  UndoOutcome,
} from './types';

type None = Record<string, never>;

/** How an outside AI client starts this app as its MCP server: the executable and its arguments. */
export interface McpServerCommand {
  command: string;
  args: string[];
}

export interface Commands {
  plan_list_tasks: { args: None; result: Task[] };
  /** `patch` is applied in the same change, so the task is created with its fields at once. */
  plan_create_task: { args: { title: string; bucket?: Bucket; project?: string; patch?: TaskPatch }; result: Task };
  plan_update_task: { args: { id: number; patch: TaskPatch }; result: Task };
  plan_delete_task: { args: { id: number }; result: null };
  plan_toggle_timer: { args: { id: number }; result: Task };
  plan_add_comment: { args: { id: number; body: string }; result: Task };
  plan_attach_file: { args: { id: number; path: string }; result: Task };
  plan_detach_file: { args: { id: number; fileId: number }; result: Task };
  plan_list_notes: { args: None; result: QuickNote[] };
  plan_add_note: { args: { body: string }; result: QuickNote[] };
  plan_finish_note: { args: { id: number }; result: QuickNote[] };
  plan_note_to_task: { args: { id: number }; result: Task };
  plan_activity: { args: { limit?: number }; result: Activity[] };
  plan_time_entries: { args: { id: number }; result: TaskTime };
  plan_add_time: { args: { id: number; start: number; end: number }; result: TaskTime };
  plan_change_time: { args: { id: number; entryId: number; start: number; end: number }; result: TaskTime };
  plan_split_time: { args: { id: number; entryId: number; at: number }; result: TaskTime };
  /** Answers the task the time came from. */
  plan_move_time: { args: { id: number; entryId: number; toTask: number }; result: TaskTime };
  plan_remove_time: { args: { id: number; entryId: number }; result: TaskTime };
  plan_list_routines: { args: None; result: Routine[] };
  plan_save_routine: { args: { routine: Routine }; result: Routine };
  plan_delete_routine: { args: { id: number }; result: null };
  plan_history: { args: { limit?: number }; result: HistoryEntry[] };
  plan_history_changes: { args: { id: number }; result: string[] };
  /** Without `ids`, the newest change made in the window that is not undone. */
  plan_undo: { args: { ids?: number[]; skipConflicts?: boolean }; result: UndoOutcome };
  plan_redo: { args: None; result: UndoOutcome };
  /** The calls run as one change, each rolled back alone when it fails. */
  plan_batch: { args: { source: 'assistant'; calls: BatchCall[] }; result: BatchResult[] };
  plan_report: { args: { from: number; to: number }; result: Report };
  /** The period's time entries as CSV text, one row per entry. */
  plan_report_csv: { args: { from: number; to: number }; result: string };
  plan_tracked_time: { args: { from: number; to: number }; result: TrackedTime };
  save_text_file: { args: { path: string; contents: string }; result: null };
  ai_plan_assistant: { args: { request: AssistantRequest }; result: AssistantAnswer };
  dayweaver_status: { args: None; result: DayweaverStatus };
  dayweaver_import: { args: None; result: ImportSummary };
  open_file: { args: { path: string }; result: null };
  reveal_file: { args: { path: string }; result: null };
  mcp_command: { args: None; result: McpServerCommand };
  updates_enabled: { args: None; result: boolean };
  sync_status: { args: None; result: SyncStatus };
  /** Turns syncing on through `folder` (an absolute path to a folder that exists). */
  sync_start: { args: { folder: string }; result: SyncStatus };
  /** Turns syncing off; the plan stays as it is. */
  sync_stop: { args: None; result: SyncStatus };
  sync_rename: { args: { name: string }; result: SyncStatus };
}

export type CommandName = keyof Commands;
export type ArgsOf<C extends CommandName> = Commands[C]['args'];
export type ResultOf<C extends CommandName> = Commands[C]['result'];

/** Commands whose argument object may be left out because it has no required key. */
export type NoArgCommand = {
  [C in CommandName]: Record<string, never> extends ArgsOf<C> ? C : never;
}[CommandName];

export interface FileFilter {
  name: string;
  extensions: string[];
}

/** The desktop shell's own functions the page is granted, reached through the same bridge. */
export interface ShellFunctions {
  dialog_open: {
    args: { title?: string; multiple?: boolean; directory?: boolean; filters?: FileFilter[] };
    result: string[] | string | null;
  };
  dialog_save: { args: { title?: string; defaultPath?: string; filters?: FileFilter[] }; result: string | null };
  updater_check: { args: None; result: { version: string; notes: string } | null };
  updater_download_and_install: { args: None; result: null };
  process_restart: { args: None; result: null };
  app_version: { args: None; result: string };
  window_store_look: { args: { theme: string; mode: string }; result: null };
}

export type ShellFunctionName = keyof ShellFunctions;

/** The native side's own texts that the preview repeats, so both fail alike. */
export const nativeErrors = {
  noRow: 'Query returned no rows',
  unknownCommand: (name: string) => `command ${name} not found`,
  nothingToUndo: 'Nothing to undo.',
  nothingToRedo: 'Nothing to redo.',
  missingKey: (command: string, key: string) =>
    `invalid args \`${key}\` for command \`${command}\`: command ${command} missing required key ${key}`,
} as const;
