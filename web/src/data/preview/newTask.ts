import type { Task } from '../types';

/** A task as the native side creates it: to do, normal priority, in Today, nothing tracked. */
export function newTask(id: number, title: string, at: number, fields: Partial<Task> = {}): Task {
  return {
    id,
    title,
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
    created_at: at,
    updated_at: at,
    completed_at: null,
    remind_at: null,
    routine_id: null,
    files: [],
    comments: [],
    ...fields,
  };
}
