// Texts the pages show for times, durations and weekdays. Everything is in the local time zone and
// the web view's locale; every function is pure apart from reading "now" where its contract says so.
import type { ImportSummary, Task } from './types';
import { priorityRank } from './vocab';

const DAY = 86_400;

/**
 * The web view's language, or the runtime's default when it is not a language tag: without LANG
 * the desktop's web view reports "C", which every Intl formatter refuses.
 */
export function locale(): string | undefined {
  const language = typeof navigator !== 'undefined' ? navigator.language : '';
  // Every date a list draws asks for it, and checking a tag costs far more than comparing one.
  if (language !== checked.language) checked = { language, tag: checkedTag(language) };
  return checked.tag;
}

let checked: { language: string | null; tag: string | undefined } = { language: null, tag: undefined };

function checkedTag(language: string): string | undefined {
  try {
    return language ? new Intl.Locale(language).toString() : undefined;
  } catch {
    return undefined;
  }
}

// Recent ICU versions put a narrow no-break space before AM/PM; the interface writes a plain one.
function plain(text: string): string {
  return text.replace(/[\u202f\u00a0]/g, ' ');
}

// Building a formatter costs far more than using one, and a long list formats hundreds of dates.
const formatters = new Map<string, Intl.DateTimeFormat>();

function fmt(options: Intl.DateTimeFormatOptions, date: Date): string {
  const tag = locale();
  const key = `${tag} ${JSON.stringify(options)}`;
  let formatter = formatters.get(key);
  if (!formatter) {
    formatter = new Intl.DateTimeFormat(tag, options);
    formatters.set(key, formatter);
  }
  return plain(formatter.format(date));
}

/** A date in the web view's locale, e.g. { month: 'short', day: 'numeric' } gives "Dec 7". */
export const formatDate = fmt;

const pad2 = (n: number) => String(n).padStart(2, '0');

export function nowSeconds(): number {
  return Math.floor(Date.now() / 1000);
}

/** Epoch seconds of the local midnight that starts the day holding `seconds`. */
export function localMidnight(seconds: number): number {
  const d = new Date(seconds * 1000);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime() / 1000;
}

export function formatDuration(seconds: number, form: 'clock' | 'short'): string {
  const total = Math.max(0, Math.floor(seconds));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  if (form === 'clock') return h > 0 ? `${h}:${pad2(m)}:${pad2(s)}` : `${m}:${pad2(s)}`;
  if (h > 0) return m > 0 ? `${h}h ${m}m` : `${h}h`;
  // Some time, but not a minute: "0m" would read as none at all.
  return total > 0 && m === 0 ? '<1m' : `${m}m`;
}

export function formatMinutes(minutes: number | null | undefined): string | null {
  if (!minutes) return null;
  return formatDuration(minutes * 60, 'short');
}

export function trackedNow(task: Pick<Task, 'tracked_seconds' | 'timer_started_at'>, now: number): number {
  const running = task.timer_started_at == null ? 0 : Math.max(0, Math.floor(now - task.timer_started_at));
  return task.tracked_seconds + running;
}

export interface DueLabel {
  text: string;
  overdue: boolean;
  soon: boolean;
}

export function dueLabel(seconds: number, now: number = nowSeconds()): DueLabel {
  // Rounding absorbs the 23- and 25-hour days around daylight-saving switches.
  const diff = Math.round((localMidnight(seconds) - localMidnight(now)) / DAY);
  const date = new Date(seconds * 1000);
  let text: string;
  if (diff === 0) text = 'Today';
  else if (diff === 1) text = 'Tomorrow';
  else if (diff === -1) text = 'Yesterday';
  else if (diff >= 2 && diff <= 6) text = fmt({ weekday: 'short' }, date);
  else text = fmt({ day: 'numeric', month: 'short' }, date);
  return { text, overdue: diff < 0, soon: diff === 0 || diff === 1 };
}

function timeOfDay(date: Date): string {
  return fmt({ hour: 'numeric', minute: '2-digit' }, date);
}

export function reminderLabel(seconds: number, now: number = nowSeconds()): string {
  return `${dueLabel(seconds, now).text} ${timeOfDay(new Date(seconds * 1000))}`;
}

export function relativeTime(seconds: number | null | undefined, now: number = nowSeconds()): string {
  if (seconds == null) return 'Unknown date';
  const date = new Date(seconds * 1000);
  const today = localMidnight(now);
  const todayDate = new Date(today * 1000);
  const midnightDaysAgo = (n: number) =>
    new Date(todayDate.getFullYear(), todayDate.getMonth(), todayDate.getDate() - n).getTime() / 1000;
  if (seconds >= today) return `Today, ${timeOfDay(date)}`;
  if (seconds >= midnightDaysAgo(1)) return `Yesterday, ${timeOfDay(date)}`;
  if (seconds >= midnightDaysAgo(6)) return fmt({ weekday: 'long' }, date);
  const monthDay = fmt({ month: 'short', day: 'numeric' }, date);
  return date.getFullYear() === todayDate.getFullYear() ? monthDay : `${monthDay}, ${date.getFullYear()}`;
}

/** Short weekday names by weekday number, Sunday 0. */
export const SHORT_DAYS = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];

export function daysSummary(days: readonly number[]): string {
  const set = new Set(days);
  const exactly = (...want: number[]) => set.size === want.length && want.every((d) => set.has(d));
  if ([0, 1, 2, 3, 4, 5, 6].every((d) => set.has(d))) return 'Every day';
  if (exactly(1, 2, 3, 4, 5)) return 'Weekdays';
  if (exactly(0, 6)) return 'Weekends';
  return [1, 2, 3, 4, 5, 6, 0]
    .filter((d) => set.has(d))
    .map((d) => SHORT_DAYS[d])
    .join(', ');
}

export function minuteToTime(minute: number): string {
  return timeOfDay(new Date(2000, 0, 1, Math.floor(minute / 60), minute % 60));
}

export function epochToDueDate(seconds: number): string {
  const d = new Date(seconds * 1000);
  return `${d.getFullYear()}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}`;
}

// Reads the numeric fields of a local date or date-time text and checks that they name a real
// calendar moment (so 2026-02-30 is rejected rather than rolled into March).
function localFields(text: string, pattern: RegExp): Date | null {
  const m = pattern.exec(text.trim());
  if (!m) return null;
  const [y, mo, d, h = 0, mi = 0] = m.slice(1).map(Number);
  if (mo < 1 || mo > 12 || h > 23 || mi > 59) return null;
  const date = new Date(y, mo - 1, d, h, mi, 0);
  if (date.getFullYear() !== y || date.getMonth() !== mo - 1 || date.getDate() !== d) return null;
  return date;
}

/** A due date given as a calendar date means 17:00 local time on that date. */
export function dueDateToEpoch(text: string): number | null {
  const date = localFields(text, /^(\d{4})-(\d{2})-(\d{2})$/);
  if (!date) return null;
  date.setHours(17, 0, 0, 0);
  return Math.floor(date.getTime() / 1000);
}

export function localDateTimeToEpoch(text: string): number | null {
  const date = localFields(text, /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})$/);
  return date ? Math.floor(date.getTime() / 1000) : null;
}

export function isForToday(
  task: Pick<Task, 'status' | 'bucket' | 'due_at'>,
  now: number = nowSeconds(),
): boolean {
  if (task.status === 'done') return false;
  if (task.bucket === 'today') return true;
  return task.due_at != null && task.due_at < localMidnight(now) + DAY;
}

export function byPriority(a: Pick<Task, 'priority' | 'sort_order'>, b: Pick<Task, 'priority' | 'sort_order'>): number {
  return priorityRank(a.priority) - priorityRank(b.priority) || a.sort_order - b.sort_order;
}

export function importSummaryText(summary: ImportSummary): string {
  const parts = (['tasks', 'events', 'notes', 'routines'] as const)
    .filter((key) => summary[key] > 0)
    .map((key) => {
      const n = summary[key];
      return `${n} ${key.slice(0, -1)}${n === 1 ? '' : 's'}`;
    });
  if (parts.length === 0) return 'nothing new';
  if (parts.length === 1) return parts[0];
  return `${parts.slice(0, -1).join(', ')} and ${parts[parts.length - 1]}`;
}
