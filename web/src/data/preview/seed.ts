// Sample plan for the browser preview, laid out around the moment it is created so that every page
// shows its full state at any hour: a running timer, a reminder still ahead today, a task due later
// today, one overdue task and two finished earlier today.
import type { Activity, QuickNote, Routine, Task } from '../types';
import { newTask } from './newTask';

/** One finished run of a timer, as the native side keeps it. */
export interface TimeEntry {
  id: number;
  task_id: number;
  start: number;
  end: number;
}

export interface PreviewState {
  tasks: Task[];
  notes: QuickNote[];
  routines: Routine[];
  activity: Activity[];
  /** Finished runs, each task's adding up to its tracked time; the report makes up more work besides. */
  entries: TimeEntry[];
}

const HOUR = 3600;
const DAY = 86_400;

function midnight(now: number): number {
  const d = new Date(now * 1000);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime() / 1000;
}

export function sampleState(now: number): PreviewState {
  const today = midnight(now);
  const lastMinute = today + DAY - 60;
  // Later today, whatever the hour: 17:00, or an hour from now once that has passed.
  const dueLater = Math.min(lastMinute, Math.max(today + 17 * HOUR, Math.ceil(now / HOUR) * HOUR + HOUR));
  const remindAt = now + Math.max(60, Math.min(90 * 60, Math.floor((today + DAY - now) / 2 / 60) * 60));
  // A few hours ago, but never before today's midnight, so it counts as done today.
  const finished = (hours: number) => Math.min(now - 60, Math.max(today + hours * 60, now - hours * HOUR));
  let order = 0;
  const task = (id: number, title: string, fields: Partial<Task>): Task =>
    newTask(id, title, now - 3 * DAY + id * 600, { sort_order: ++order, updated_at: now - HOUR, ...fields });

  const tasks: Task[] = [
    task(1, 'Review the quarterly budget', {
      status: 'in_progress',
      priority: 'high',
      project: 'Finance',
      estimate_minutes: 90,
      tracked_seconds: 40 * 60,
      timer_started_at: now - 25 * 60,
      notes: 'Compare travel and software spend with last quarter.',
      files: [
        { id: 1, path: '/Users/sam/Documents/Finance/Q3 budget.xlsx', name: 'Q3 budget.xlsx', added_at: now - 2 * DAY, exists: true },
        { id: 2, path: '/Users/sam/Downloads/receipts.pdf', name: 'receipts.pdf', added_at: now - DAY, exists: true },
      ],
      comments: [{ id: 1, body: 'Software is 12 % over; asked Dana about the licence renewals.', created_at: now - 3 * HOUR }],
    }),
    task(2, 'Reply to the venue about the workshop date', {
      priority: 'urgent',
      project: 'Workshop',
      due_at: dueLater,
      remind_at: remindAt,
      estimate_minutes: 15,
    }),
    task(3, 'Send the signed lease renewal', {
      bucket: 'backlog',
      project: 'Home',
      due_at: today - DAY + 17 * HOUR,
    }),
    task(4, 'Morning review', { routine_id: 1, estimate_minutes: 10, project: 'Routine' }),
    task(5, 'Draft the onboarding checklist', { bucket: 'this_week', project: 'Team', estimate_minutes: 60 }),
    task(6, 'Prepare slides for the Thursday demo', {
      bucket: 'this_week',
      status: 'waiting',
      project: 'Workshop',
      notes: 'Waiting for the final numbers from Priya.',
    }),
    task(7, 'Book a dentist appointment', { bucket: 'this_week', priority: 'low' }),
    task(8, 'Plan the next sprint goals', { bucket: 'next_week', project: 'Team', estimate_minutes: 45 }),
    task(9, 'Renew the domain names', { bucket: 'next_week', project: 'Website', due_at: today + 9 * DAY + 17 * HOUR }),
    task(10, 'Read the accessibility audit', { bucket: 'backlog', estimate_minutes: 45, project: 'Website' }),
    task(11, 'Pay the electricity bill', {
      status: 'done',
      project: 'Home',
      completed_at: finished(2),
      tracked_seconds: 6 * 60,
      estimate_minutes: 5,
    }),
    task(12, 'Fix the typo on the contact form', {
      bucket: 'this_week',
      status: 'done',
      project: 'Website',
      completed_at: finished(4),
      tracked_seconds: 15 * 60,
      estimate_minutes: 10,
    }),
  ];

  const routines: Routine[] = [
    { id: 1, title: 'Morning review', project: 'Routine', priority: 'normal', estimate_minutes: 10, days: [1, 2, 3, 4, 5], remind_minute: 9 * 60, active: true, last_run_on: null },
    { id: 2, title: 'Water the plants', project: 'Home', priority: 'low', estimate_minutes: null, days: [1, 4], remind_minute: null, active: true, last_run_on: null },
    { id: 3, title: 'Weekly report', project: 'Team', priority: 'normal', estimate_minutes: 30, days: [5], remind_minute: 16 * 60, active: false, last_run_on: null },
  ];

  const notes: QuickNote[] = [
    { id: 1, body: 'Ask Dana whether the offsite moves to May', created_at: now - 5 * HOUR, done_at: null },
    { id: 2, body: 'Gift ideas for Ana:\n- a good bread knife\n- concert tickets', created_at: now - DAY, done_at: null },
  ];

  const activity: Activity[] = [
    { id: 3, at: finished(2), task_id: 11, summary: 'Moved “Pay the electricity bill” to Done' },
    { id: 2, at: finished(4), task_id: 12, summary: 'Moved “Fix the typo on the contact form” to Done' },
    { id: 1, at: now - DAY, task_id: 10, summary: 'Added “Read the accessibility audit”' },
  ];

  // The runs behind the tracked time above: the budget's 40 minutes on the two days before, the
  // finished tasks' just before they were done.
  const entries: TimeEntry[] = [
    { id: 1, task_id: 1, start: now - 2 * DAY - 3 * HOUR, end: now - 2 * DAY - 3 * HOUR + 15 * 60 },
    { id: 2, task_id: 1, start: now - DAY - 2 * HOUR, end: now - DAY - 2 * HOUR + 25 * 60 },
    { id: 3, task_id: 11, start: finished(2) - 6 * 60, end: finished(2) },
    { id: 4, task_id: 12, start: finished(4) - 15 * 60, end: finished(4) },
  ];

  return { tasks, notes, routines, activity, entries };
}
