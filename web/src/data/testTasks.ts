import type { Task } from './types';

/** A task with plain defaults, for tests. */
export function makeTask(id: number, fields: Partial<Task> = {}): Task {
  return {
    id,
    title: `Task ${id}`,
    notes: '',
    status: 'todo',
    priority: 'normal',
    bucket: 'today',
    project: '',
    estimate_minutes: null,
    tracked_seconds: 0,
    timer_started_at: null,
    due_at: null,
    sort_order: id,
    created_at: 0,
    updated_at: 0,
    completed_at: null,
    remind_at: null,
    routine_id: null,
    files: [],
    comments: [],
    ...fields,
  };
}
