// @vitest-environment node
import type { Priority } from './types';
// Runs in America/New_York (set in the Vitest config): DST starts 2026-03-08 and ends 2026-11-01.
import { describe, expect, it, vi } from 'vitest';
import {
  byPriority,
  daysSummary,
  dueDateToEpoch,
  dueLabel,
  epochToDueDate,
  formatDuration,
  formatMinutes,
  importSummaryText,
  isForToday,
  localDateTimeToEpoch,
  minuteToTime,
  relativeTime,
  reminderLabel,
  trackedNow,
} from './format';

/** Epoch seconds of a New York wall-clock time, written the way the cases read. */
const ny = (text: string) => localDateTimeToEpoch(text)!;
const utc = (y: number, mo: number, d: number, h = 0, mi = 0) => Date.UTC(y, mo - 1, d, h, mi) / 1000;

describe('formatDuration and formatMinutes', () => {
  it.each([
    [0, 'short', '0m'],
    [1, 'short', '<1m'],
    [59, 'short', '<1m'],
    [60, 'short', '1m'],
    [3600, 'short', '1h'],
    [3660, 'short', '1h 1m'],
    [5400, 'short', '1h 30m'],
    [59, 'clock', '0:59'],
    [600, 'clock', '10:00'],
    [3723, 'clock', '1:02:03'],
    [36000, 'clock', '10:00:00'],
  ] as const)('%i seconds in %s form reads %s', (seconds, form, text) => {
    expect(formatDuration(seconds, form)).toBe(text);
  });

  it.each([
    [null, null],
    [0, null],
    [45, '45m'],
    [90, '1h 30m'],
    [120, '2h'],
  ])('formatMinutes(%s) is %s', (minutes, text) => {
    expect(formatMinutes(minutes)).toBe(text);
  });
});

describe('trackedNow', () => {
  it('adds the running share to the finished runs and never goes negative', () => {
    expect(trackedNow({ tracked_seconds: 100, timer_started_at: null }, 5000)).toBe(100);
    expect(trackedNow({ tracked_seconds: 100, timer_started_at: 4000 }, 5000)).toBe(1100);
    expect(trackedNow({ tracked_seconds: 100, timer_started_at: 6000 }, 5000)).toBe(100);
  });
});

describe('dueLabel', () => {
  it.each([
    ['same day', '2026-06-10T12:00', '2026-06-10T23:59', 'Today', false, true],
    ['next day', '2026-06-10T23:00', '2026-06-11T00:30', 'Tomorrow', false, true],
    ['previous day', '2026-06-10T00:10', '2026-06-09T23:50', 'Yesterday', true, false],
    ['within the week', '2026-06-10T12:00', '2026-06-14T09:00', 'Sun', false, false],
    ['a week away', '2026-06-10T12:00', '2026-06-17T09:00', 'Jun 17', false, false],
    ['long ago', '2026-06-10T12:00', '2026-05-02T09:00', 'May 2', true, false],
    // The 23-hour day of the spring switch must not shorten the count.
    ['over the spring switch', '2026-03-07T12:00', '2026-03-09T00:30', 'Mon', false, false],
    ['over the autumn switch', '2026-10-31T12:00', '2026-11-01T23:30', 'Tomorrow', false, true],
    ['two days over the autumn switch', '2026-10-31T00:10', '2026-11-02T00:10', 'Mon', false, false],
  ])('%s', (_, now, due, text, overdue, soon) => {
    expect(dueLabel(ny(due), ny(now))).toEqual({ text, overdue, soon });
  });

  it('reminderLabel adds the local time without a leading zero', () => {
    expect(reminderLabel(ny('2026-06-10T15:00'), ny('2026-06-10T08:00'))).toBe('Today 3:00 PM');
    expect(reminderLabel(ny('2026-06-11T09:05'), ny('2026-06-10T08:00'))).toBe('Tomorrow 9:05 AM');
  });
});

describe('relativeTime', () => {
  const now = ny('2026-03-09T10:00'); // a Monday, the day after the spring switch
  it.each([
    [null, 'Unknown date'],
    [ny('2026-03-09T00:00'), 'Today, 12:00 AM'],
    [ny('2026-03-08T23:59'), 'Yesterday, 11:59 PM'],
    [ny('2026-03-08T01:30'), 'Yesterday, 1:30 AM'],
    [ny('2026-03-07T18:00'), 'Saturday'],
    [ny('2026-03-03T00:00'), 'Tuesday'],
    [ny('2026-03-02T23:59'), 'Mar 2'],
    [ny('2025-12-30T09:00'), 'Dec 30, 2025'],
  ])('%s reads %s', (at, text) => {
    expect(relativeTime(at, now)).toBe(text);
  });
});

describe('daysSummary and minuteToTime', () => {
  it.each([
    [[0, 1, 2, 3, 4, 5, 6], 'Every day'],
    [[5, 4, 3, 2, 1], 'Weekdays'],
    [[6, 0], 'Weekends'],
    [[0, 1, 3], 'Mon, Wed, Sun'],
    [[1, 2, 3, 4, 5, 6], 'Mon, Tue, Wed, Thu, Fri, Sat'],
    [[], ''],
  ])('%j reads %s', (days, text) => {
    expect(daysSummary(days)).toBe(text);
  });

  it.each([
    [0, '12:00 AM'],
    [5, '12:05 AM'],
    [840, '2:00 PM'],
    [1439, '11:59 PM'],
  ])('minute %i is %s', (minute, text) => {
    expect(minuteToTime(minute)).toBe(text);
  });

  it('falls back to the default language when the web view reports none it knows', () => {
    // The desktop's web view says "C" when the session sets no language.
    vi.stubGlobal('navigator', { language: 'C' });
    try {
      expect(minuteToTime(840)).toBe('2:00 PM');
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

describe('date texts', () => {
  it.each([
    ['2026-03-07', utc(2026, 3, 7, 22)], // 17:00 EST
    ['2026-03-08', utc(2026, 3, 8, 21)], // 17:00 EDT, on the switch day
    ['2026-11-01', utc(2026, 11, 1, 22)],
  ])('due date %s means 17:00 local', (text, epoch) => {
    expect(dueDateToEpoch(text)).toBe(epoch);
    expect(epochToDueDate(epoch)).toBe(text);
  });

  it.each(['', '2026-02-30', '2026-13-01', 'tomorrow', '2026-3-7'])('due date %j reads as nothing', (text) => {
    expect(dueDateToEpoch(text)).toBeNull();
  });

  it.each([
    ['2026-06-10T09:05', utc(2026, 6, 10, 13, 5)],
    // A skipped wall-clock time moves forward past the gap; an ambiguous one takes the earlier instant.
    ['2026-03-08T02:30', utc(2026, 3, 8, 7, 30)],
    ['2026-11-01T01:30', utc(2026, 11, 1, 5, 30)],
  ])('local date-time %s', (text, epoch) => {
    expect(localDateTimeToEpoch(text)).toBe(epoch);
  });

  it('rejects an unreadable local date-time', () => {
    expect(localDateTimeToEpoch('')).toBeNull();
    expect(localDateTimeToEpoch('2026-06-10 09:05')).toBeNull();
    expect(localDateTimeToEpoch('2026-06-10T24:00')).toBeNull();
  });
});

describe('isForToday and byPriority', () => {
  const now = ny('2026-06-10T12:00');
  it.each([
    ['bucket today', { status: 'todo', bucket: 'today', due_at: null }, true],
    ['done in today', { status: 'done', bucket: 'today', due_at: null }, false],
    ['backlog due yesterday', { status: 'todo', bucket: 'backlog', due_at: ny('2026-06-09T17:00') }, true],
    ['this week due tonight', { status: 'waiting', bucket: 'this_week', due_at: ny('2026-06-10T23:30') }, true],
    ['this week due tomorrow', { status: 'todo', bucket: 'this_week', due_at: ny('2026-06-11T00:00') }, false],
    ['next week without due date', { status: 'todo', bucket: 'next_week', due_at: null }, false],
  ] as const)('%s', (_, task, expected) => {
    expect(isForToday(task, now)).toBe(expected);
  });

  it('sorts by priority rank, then by sort order, with unknown priorities as normal', () => {
    const tasks: { id: number; priority: Priority; sort_order: number }[] = [
      { id: 1, priority: 'low', sort_order: 1 },
      { id: 2, priority: 'normal', sort_order: 5 },
      { id: 3, priority: 'urgent', sort_order: 9 },
      // A value a newer native side might send.
      { id: 4, priority: 'whatever' as Priority, sort_order: 2 },
      { id: 5, priority: 'high', sort_order: 3 },
    ];
    expect([...tasks].sort(byPriority).map((t) => t.id)).toEqual([3, 5, 4, 2, 1]);
  });
});

describe('importSummaryText', () => {
  const summary = (tasks: number, events: number, notes: number, routines: number) => ({
    tasks,
    events,
    notes,
    routines,
    files: 7,
    skipped: 3,
  });
  it.each([
    [summary(1, 0, 2, 1), '1 task, 2 notes and 1 routine'],
    [summary(0, 0, 0, 0), 'nothing new'],
    [summary(0, 3, 0, 0), '3 events'],
    [summary(2, 1, 0, 0), '2 tasks and 1 event'],
    [summary(5, 2, 1, 4), '5 tasks, 2 events, 1 note and 4 routines'],
  ])('%j reads %s', (counts, text) => {
    expect(importSummaryText(counts)).toBe(text);
  });
});
