// The calendar week or month a report covers, in local time, and the days inside it.
import { epochToDueDate, formatDate } from '../../data/format';

export type PeriodKind = 'week' | 'month';

export interface Period {
  kind: PeriodKind;
  /** Epoch seconds of the first local midnight, included. */
  start: number;
  /** Epoch seconds of the local midnight after the last day, excluded. */
  end: number;
}

export interface Day {
  /** Epoch seconds of the day's local midnight. */
  start: number;
  /** Epoch seconds of the next local midnight: 23 or 25 hours later around a clock change. */
  end: number;
  /** The weekday ("Mon") in a week, the day of the month ("7") in a month. */
  short: string;
  /** For example "Monday, Dec 7". */
  long: string;
}

const seconds = (date: Date) => Math.floor(date.getTime() / 1000);

/** The period `offset` weeks or months from the one holding `now` (0 is the current one). */
export function periodRange(kind: PeriodKind, offset: number, now: Date = new Date()): Period {
  let first: Date;
  let after: Date;
  if (kind === 'week') {
    const sinceMonday = (now.getDay() + 6) % 7;
    first = new Date(now.getFullYear(), now.getMonth(), now.getDate() - sinceMonday + offset * 7);
    after = new Date(first.getFullYear(), first.getMonth(), first.getDate() + 7);
  } else {
    first = new Date(now.getFullYear(), now.getMonth() + offset, 1);
    after = new Date(first.getFullYear(), first.getMonth() + 1, 1);
  }
  return { kind, start: seconds(first), end: seconds(after) };
}

/** "December 2026", or "Dec 7 – 13, 2026" and "Dec 28 – Jan 3, 2027" (the year of the last day). */
export function periodLabel(period: Period): string {
  const first = new Date(period.start * 1000);
  if (period.kind === 'month') return formatDate({ month: 'long', year: 'numeric' }, first);
  const end = new Date(period.end * 1000);
  const last = new Date(end.getFullYear(), end.getMonth(), end.getDate() - 1);
  const lastText =
    last.getMonth() === first.getMonth() ? String(last.getDate()) : formatDate({ month: 'short', day: 'numeric' }, last);
  return `${formatDate({ month: 'short', day: 'numeric' }, first)} – ${lastText}, ${last.getFullYear()}`;
}

export function periodHeading(period: Period): string {
  return `${period.kind === 'week' ? 'Week of' : 'Month of'} ${periodLabel(period)}`;
}

/** Every local calendar day of the period, each ending where the next one starts. */
export function periodDays(period: Period): Day[] {
  const days: Day[] = [];
  const first = new Date(period.start * 1000);
  for (let i = 0; ; i++) {
    const date = new Date(first.getFullYear(), first.getMonth(), first.getDate() + i);
    const start = seconds(date);
    if (start >= period.end) break;
    const next = seconds(new Date(first.getFullYear(), first.getMonth(), first.getDate() + i + 1));
    days.push({
      start,
      end: next,
      short: period.kind === 'week' ? formatDate({ weekday: 'short' }, date) : String(date.getDate()),
      long: formatDate({ weekday: 'long', month: 'short', day: 'numeric' }, date),
    });
  }
  return days;
}

/** The suggested name of a saved report: "Report 2026-12-07.md" for the week of Dec 7. */
export function reportFileName(period: Period): string {
  return `Report ${epochToDueDate(period.start)}.md`;
}

/** "Time entries 2026-12-07.csv": the period's first day, as the report's file is named. */
export function csvFileName(period: Period): string {
  return `Time entries ${epochToDueDate(period.start)}.csv`;
}
