import { newTask } from './preview/newTask';
import type { Task } from './types';

/** A task with plain defaults, for tests. */
export function makeTask(id: number, fields: Partial<Task> = {}): Task {
  return newTask(id, `Task ${id}`, 0, fields);
}
