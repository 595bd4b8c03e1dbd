// What the assistant is sent with the user's words: the local time and a bounded view of the plan,
// so the request stays small whatever the size of the list.
import { epochToDueDate } from '../../data/format';
import { projectsInListOrder } from '../../data/projects';
import type { AssistantRequest, Task } from '../../data/types';

export const MAX_TASKS = 150;
export const MAX_PROJECTS = 60;

// The service reads the weekday in English, whatever language the interface runs in.
const WEEKDAYS = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'];

const pad2 = (n: number) => String(n).padStart(2, '0');

/** Local "YYYY-MM-DDTHH:MM (Weekday)". */
export function nowText(date: Date): string {
  const day = `${date.getFullYear()}-${pad2(date.getMonth() + 1)}-${pad2(date.getDate())}`;
  return `${day}T${pad2(date.getHours())}:${pad2(date.getMinutes())} (${WEEKDAYS[date.getDay()]})`;
}

export function buildRequest(message: string, tasks: readonly Task[], now: Date = new Date()): AssistantRequest {
  return {
    message,
    now: nowText(now),
    tasks: tasks
      .filter((t) => t.status !== 'done')
      .slice(0, MAX_TASKS)
      .map((t) => ({
        id: t.id,
        title: t.title,
        status: t.status,
        priority: t.priority,
        bucket: t.bucket,
        project: t.project,
        due_date: t.due_at == null ? null : epochToDueDate(t.due_at),
      })),
    projects: projectsInListOrder(tasks).slice(0, MAX_PROJECTS),
  };
}
