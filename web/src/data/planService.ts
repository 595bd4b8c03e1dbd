// One method per native command. Argument objects carry exactly the listed keys; a value that was
// not given is left out rather than sent as null (inside `patch`, null still means "clear").
import { call, listen } from './bridge';
import type {
  Activity,
  DayweaverStatus,
  ImportSummary,
  QuickNote,
  Report,
  Routine,
  Task,
  TaskPatch,
} from './types';

function given(args: Record<string, unknown>): Record<string, unknown> {
  return Object.fromEntries(Object.entries(args).filter(([, v]) => v !== undefined && v !== null));
}

export const planService = {
  list: () => call<Task[]>('plan_list_tasks'),
  create: (title: string, bucket?: string, project?: string) =>
    call<Task>('plan_create_task', given({ title, bucket, project })),
  update: (id: number, patch: TaskPatch) => call<Task>('plan_update_task', { id, patch }),
  toggleTimer: (id: number) => call<Task>('plan_toggle_timer', { id }),
  remove: (id: number) => call<null>('plan_delete_task', { id }),
  attachFile: (id: number, path: string) => call<Task>('plan_attach_file', { id, path }),
  detachFile: (id: number, fileId: number) => call<Task>('plan_detach_file', { id, fileId }),
  comment: (id: number, body: string) => call<Task>('plan_add_comment', { id, body }),
  notes: () => call<QuickNote[]>('plan_list_notes'),
  addNote: (body: string) => call<QuickNote[]>('plan_add_note', { body }),
  finishNote: (id: number) => call<QuickNote[]>('plan_finish_note', { id }),
  noteToTask: (id: number) => call<Task>('plan_note_to_task', { id }),
  activity: (limit = 50) => call<Activity[]>('plan_activity', { limit }),
  report: (from: number, to: number) => call<Report>('plan_report', { from, to }),
  saveTextFile: (path: string, contents: string) => call<null>('save_text_file', { path, contents }),
  assistant: (request: unknown) => call<unknown>('ai_plan_assistant', { request }),
  dayweaverStatus: () => call<DayweaverStatus>('dayweaver_status'),
  dayweaverImport: () => call<ImportSummary>('dayweaver_import'),
  routines: () => call<Routine[]>('plan_list_routines'),
  saveRoutine: (routine: Routine) => call<Routine>('plan_save_routine', { routine }),
  deleteRoutine: (id: number) => call<null>('plan_delete_routine', { id }),
  /** Resolves to the function that ends the subscription. */
  onUpdated: (callback: () => void) => listen('plan-updated', callback),
};

export type PlanService = typeof planService;
