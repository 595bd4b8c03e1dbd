// What the Today page shows, derived from the task list and the present moment at each drawing.
import { byPriority, formatDuration, formatMinutes, isForToday, localMidnight } from '../../data/format';
import type { Task } from '../../data/types';

const DAY = 86_400;

export interface TodaySets {
  /** Timers running on tasks that are not done, in list order. */
  running: Task[];
  forToday: Task[];
  /** For today without a running timer, by priority. */
  openToday: Task[];
  doneToday: Task[];
  /** For today and due before today started, in list order. */
  overdue: Task[];
  /** Not done, in this week's bucket and not for today, by priority. */
  laterThisWeek: Task[];
  /** The earliest reminder still to come before tomorrow ends. */
  nextReminder: Task | null;
  plannedMinutes: number;
  /** For today plus done today. */
  dayTotal: number;
}

export function todaySets(tasks: readonly Task[], now: number): TodaySets {
  const midnight = localMidnight(now);
  const running = tasks.filter((t) => t.timer_started_at != null && t.status !== 'done');
  const forToday = tasks.filter((t) => isForToday(t, now));
  const doneToday = tasks.filter((t) => t.status === 'done' && t.completed_at != null && t.completed_at >= midnight);
  let nextReminder: Task | null = null;
  for (const t of tasks) {
    if (t.status === 'done' || t.remind_at == null || t.remind_at <= now || t.remind_at >= midnight + DAY) continue;
    if (!nextReminder || t.remind_at < (nextReminder.remind_at as number)) nextReminder = t;
  }
  return {
    running,
    forToday,
    openToday: forToday.filter((t) => t.timer_started_at == null).sort(byPriority),
    doneToday,
    overdue: forToday.filter((t) => t.due_at != null && t.due_at < midnight),
    laterThisWeek: tasks.filter((t) => t.status !== 'done' && t.bucket === 'this_week' && !isForToday(t, now)).sort(byPriority),
    nextReminder,
    plannedMinutes: forToday.reduce((sum, t) => sum + (t.estimate_minutes ?? 0), 0),
    dayTotal: forToday.length + doneToday.length,
  };
}

export function greeting(hour: number): string {
  if (hour < 12) return 'Good morning';
  if (hour < 18) return 'Good afternoon';
  return 'Good evening';
}

export function summaryLine(sets: TodaySets, tracked: number): string {
  const n = sets.forToday.length;
  const parts = [n > 0 ? `${n} ${n === 1 ? 'task' : 'tasks'} left` : sets.dayTotal > 0 ? 'All done' : 'Nothing planned yet'];
  const planned = formatMinutes(sets.plannedMinutes);
  if (planned) parts.push(`about ${planned} of work`);
  if (sets.doneToday.length > 0) parts.push(`${sets.doneToday.length} done`);
  if (tracked >= 60) parts.push(`${formatDuration(tracked, 'short')} tracked`);
  return parts.join(' · ');
}

export function overdueText(overdue: readonly Task[]): string {
  return overdue.length === 1 ? `${overdue[0].title} is overdue` : `${overdue.length} overdue, starting with ${overdue[0].title}`;
}
