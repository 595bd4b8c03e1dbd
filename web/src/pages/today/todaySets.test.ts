// @vitest-environment node
// The Today page's sets and texts over one list, with the clock fixed on the morning of the day
// Berlin moves its clocks forward (2026-03-29 has 23 hours).
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { makeTask } from '../../data/testTasks';
import type { Task } from '../../data/types';
import { greeting, overdueText, summaryLine, todaySets } from './todaySets';

const zone = process.env.TZ;
beforeAll(() => {
  process.env.TZ = 'Europe/Berlin';
});
afterAll(() => {
  process.env.TZ = zone;
});

/** Epoch seconds of a Berlin wall-clock time. */
const berlin = (y: number, mo: number, d: number, h: number, mi = 0) => new Date(y, mo - 1, d, h, mi).getTime() / 1000;

describe('the Today page on a clock-change day in Berlin', () => {
  let now: number;
  let tasks: Task[];
  beforeAll(() => {
    now = berlin(2026, 3, 29, 10);
    const task = (id: number, fields: Partial<Task>) => makeTask(id, { sort_order: id, ...fields });
    tasks = [
      task(1, { estimate_minutes: 30 }),
      task(2, { bucket: 'backlog', due_at: berlin(2026, 3, 28, 17) }),
      task(3, { bucket: 'this_week', due_at: berlin(2026, 3, 29, 20) }),
      task(4, { bucket: 'this_week', priority: 'high' }),
      task(5, { bucket: 'this_week', priority: 'low' }),
      task(6, { status: 'in_progress', estimate_minutes: 60, tracked_seconds: 600, timer_started_at: now - 600 }),
      // Finished after midnight, which on this day was an hour before it would be on a summer day.
      task(7, { status: 'done', completed_at: berlin(2026, 3, 29, 0, 30), tracked_seconds: 1200 }),
      task(8, { status: 'done', completed_at: berlin(2026, 3, 28, 23, 30), tracked_seconds: 3600 }),
      task(9, { priority: 'urgent' }),
      task(10, { bucket: 'next_week', remind_at: berlin(2026, 3, 29, 23, 30) }),
      task(11, { bucket: 'backlog', remind_at: berlin(2026, 3, 30, 9) }),
      task(12, { remind_at: berlin(2026, 3, 29, 8) }),
      task(13, { bucket: 'backlog', priority: 'urgent', due_at: berlin(2026, 3, 27, 17) }),
      task(14, { bucket: 'this_week', status: 'done', completed_at: berlin(2026, 3, 29, 9), remind_at: berlin(2026, 3, 29, 22) }),
      task(15, { bucket: 'next_week', remind_at: berlin(2026, 3, 29, 23, 0) }),
    ];
  });
  const ids = (list: readonly Task[]) => list.map((t) => t.id);

  it.each([
    ['running', [6]],
    ['forToday', [1, 2, 3, 6, 9, 12, 13]],
    // Priority first (urgent 9 and 13), then list position; the running task is left to its card.
    ['openToday', [9, 13, 1, 2, 3, 12]],
    ['doneToday', [7, 14]],
    // In the list's order, not by urgency: the notice names task 2.
    ['overdue', [2, 13]],
    // Task 3 is due later today, so it is for today and not "later".
    ['laterThisWeek', [4, 5]],
  ] as const)('%s holds tasks %j', (set, expected) => {
    expect(ids(todaySets(tasks, now)[set])).toEqual(expected);
  });

  it('runs in Berlin on a 23-hour day', () => {
    expect(new Date(now * 1000).getTimezoneOffset()).toBe(-120);
    expect(berlin(2026, 3, 30, 0) - berlin(2026, 3, 29, 0)).toBe(23 * 3600);
  });

  it('sums the day and words it', () => {
    const sets = todaySets(tasks, now);
    // Reminders: 23:00 today beats 23:30; the past one at 08:00, tomorrow's and a done task's do not count.
    expect(sets.nextReminder?.id).toBe(15);
    expect(sets.plannedMinutes).toBe(90);
    expect(sets.dayTotal).toBe(9);
    expect(summaryLine(sets, 2400)).toBe('7 tasks left · about 1h 30m of work · 2 done · 40m tracked');
    expect(overdueText(sets.overdue)).toBe('2 overdue, starting with Task 2');
    expect(overdueText(sets.overdue.slice(1))).toBe('Task 13 is overdue');
  });

  it.each([
    ['no tasks at all', [], 0, 'Nothing planned yet'],
    ['one task done today without tracked time', [{ status: 'done', completed_at: 0 }], 0, 'All done · 1 done'],
    ['one task left', [{}], 0, '1 task left'],
    ['under a minute tracked', [{}], 59, '1 task left'],
  ] as const)('with %s the summary reads %j', (_, fields, tracked, text) => {
    const list = fields.map((f, i) => makeTask(i + 1, { ...f, completed_at: 'completed_at' in f ? now - 60 : null }));
    const sets = todaySets(list, now);
    expect(summaryLine(sets, tracked)).toBe(text);
  });

  it.each([
    [0, 'Good morning'],
    [11, 'Good morning'],
    [12, 'Good afternoon'],
    [17, 'Good afternoon'],
    [18, 'Good evening'],
    [23, 'Good evening'],
  ])('at %i o’clock the greeting is %s', (hour, text) => {
    expect(greeting(hour)).toBe(text);
  });
});
