// One method per native command. Argument objects carry exactly the listed keys; a value that was
// not given is left out rather than sent as null (inside `patch`, null still means "clear").
import { call, listen } from './bridge';
import type { Bucket, AssistantRequest, BatchCall, Routine, TaskPatch } from './types';

/** The object without its undefined or null members. */
function given<T extends object>(args: T): T {
  return Object.fromEntries(Object.entries(args).filter(([, v]) => v !== undefined && v !== null)) as T;
}

export const planService = {
  list: () => call('plan_list_tasks'),
  create: (title: string, bucket?: Bucket, project?: string, patch?: TaskPatch) =>
    call('plan_create_task', given({ title, bucket, project, patch })),
  update: (id: number, patch: TaskPatch) => call('plan_update_task', { id, patch }),
  toggleTimer: (id: number) => call('plan_toggle_timer', { id }),
  remove: (id: number) => call('plan_delete_task', { id }),
  attachFile: (id: number, path: string) => call('plan_attach_file', { id, path }),
  detachFile: (id: number, fileId: number) => call('plan_detach_file', { id, fileId }),
  comment: (id: number, body: string) => call('plan_add_comment', { id, body }),
  notes: () => call('plan_list_notes'),
  addNote: (body: string) => call('plan_add_note', { body }),
  finishNote: (id: number) => call('plan_finish_note', { id }),
  noteToTask: (id: number) => call('plan_note_to_task', { id }),
  activity: (limit = 50) => call('plan_activity', { limit }),
  timeEntries: (id: number) => call('plan_time_entries', { id }),
  addTime: (id: number, start: number, end: number) => call('plan_add_time', { id, start, end }),
  changeTime: (id: number, entryId: number, start: number, end: number) => call('plan_change_time', { id, entryId, start, end }),
  splitTime: (id: number, entryId: number, at: number) => call('plan_split_time', { id, entryId, at }),
  moveTime: (id: number, entryId: number, toTask: number) => call('plan_move_time', { id, entryId, toTask }),
  removeTime: (id: number, entryId: number) => call('plan_remove_time', { id, entryId }),
  history: (limit?: number) => call('plan_history', given({ limit })),
  historyChanges: (id: number) => call('plan_history_changes', { id }),
  /** Without `ids`, the newest change made in the window that is not undone (what Ctrl+Z does). */
  undo: (request: { ids?: number[]; skipConflicts?: boolean } = {}) => call('plan_undo', given(request)),
  redo: () => call('plan_redo'),
  /** The assistant's changes, made as one change that can be undone as a whole. */
  batch: (calls: BatchCall[]) => call('plan_batch', { source: 'assistant', calls }),
  report: (from: number, to: number) => call('plan_report', { from, to }),
  reportCsv: (from: number, to: number) => call('plan_report_csv', { from, to }),
  trackedTime: (from: number, to: number) => call('plan_tracked_time', { from, to }),
  saveTextFile: (path: string, contents: string) => call('save_text_file', { path, contents }),
  assistant: (request: AssistantRequest) => call('ai_plan_assistant', { request }),
  dayweaverStatus: () => call('dayweaver_status'),
  dayweaverImport: () => call('dayweaver_import'),
  routines: () => call('plan_list_routines'),
  saveRoutine: (routine: Routine) => call('plan_save_routine', { routine }),
  deleteRoutine: (id: number) => call('plan_delete_routine', { id }),
  syncStatus: () => call('sync_status'),
  startSync: (folder: string) => call('sync_start', { folder }),
  stopSync: () => call('sync_stop'),
  renameComputer: (name: string) => call('sync_rename', { name }),
  /** Resolves to the function that ends the subscription. */
  onUpdated: (callback: () => void) => listen('plan-updated', callback),
};

export type PlanService = typeof planService;
