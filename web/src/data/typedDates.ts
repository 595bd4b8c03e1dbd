// Dates and times as people type them into the date, date-and-time and time fields: written in the
// web view's locale (its order of day, month and year, its 12- or 24-hour clock) and read back from
// whatever the user typed in that form, so a field never has to guess from a half-typed value.
import { locale, minuteToTime } from './format';

/** What a typed text holds: a value, nothing (the field was emptied), or something unreadable. */
export type Typed<T> = { value: T } | { empty: true } | { unreadable: true };

const EMPTY = { empty: true } as const;
const UNREADABLE = { unreadable: true } as const;

export interface CalendarDay {
  year: number;
  /** 1 to 12. */
  month: number;
  day: number;
}

interface LocaleForms {
  tag: string | undefined;
  order: ('year' | 'month' | 'day')[];
  hour12: boolean;
  /** The locale's words for before and after noon, folded for comparison. */
  periods: { am: string[]; pm: string[] };
  numeric: Intl.DateTimeFormat;
}

let forms: LocaleForms | null = null;

function fold(text: string): string {
  return text.toLocaleLowerCase().replace(/[.\s\u202f\u00a0]/g, '');
}

function localeForms(): LocaleForms {
  const tag = locale();
  if (forms && forms.tag === tag) return forms;
  const numeric = new Intl.DateTimeFormat(tag, { year: 'numeric', month: 'numeric', day: 'numeric' });
  const order = numeric
    .formatToParts(new Date(2026, 11, 16))
    .map((part) => part.type)
    .filter((type): type is 'year' | 'month' | 'day' => type === 'year' || type === 'month' || type === 'day');
  const clock = new Intl.DateTimeFormat(tag, { hour: 'numeric' });
  const period = (hour: number) =>
    fold(clock.formatToParts(new Date(2026, 0, 1, hour)).find((part) => part.type === 'dayPeriod')?.value ?? '');
  const am = [...new Set(['am', 'a', period(9)])].filter(Boolean);
  const pm = [...new Set(['pm', 'p', period(21)])].filter(Boolean);
  forms = { tag, order, hour12: clock.resolvedOptions().hour12 === true, periods: { am, pm }, numeric };
  return forms;
}

/** Whether the user's locale writes times on a 12-hour clock. */
export function uses12Hours(): boolean {
  return localeForms().hour12;
}

const plain = (text: string) => text.replace(/[\u202f\u00a0]/g, ' ');

/** A day as the fields show it, in the locale's numeric form ("12/16/2026", "16.12.2026"). */
export function dayText({ year, month, day }: CalendarDay): string {
  return plain(localeForms().numeric.format(new Date(year, month - 1, day)));
}

export function dayOf(date: Date): CalendarDay {
  return { year: date.getFullYear(), month: date.getMonth() + 1, day: date.getDate() };
}

/** A minute of the day in the locale's clock ("9:00 AM", "09:00"). */
export const timeText = minuteToTime;

/** A local date and time as the reminder field shows it ("12/16/2026, 9:00 AM"). */
export function dateTimeText(seconds: number): string {
  const date = new Date(seconds * 1000);
  return `${dayText(dayOf(date))}, ${timeText(date.getHours() * 60 + date.getMinutes())}`;
}

// Years typed with four digits are taken within this distance of the present one; anything further
// is a slip of the keyboard (0202, 0020), not a plan.
const PLAUSIBLE_YEARS = 100;

function readYear(digits: string, now: Date): number | null {
  if (digits.length === 2) return 2000 + Number(digits);
  if (digits.length !== 4) return null;
  const year = Number(digits);
  return Math.abs(year - now.getFullYear()) <= PLAUSIBLE_YEARS ? year : null;
}

function readDayGroups(groups: string[], now: Date): CalendarDay | null {
  let fields: Record<'year' | 'month' | 'day', string>;
  if (groups.length === 3) {
    const order = groups[0].length === 4 ? (['year', 'month', 'day'] as const) : localeForms().order;
    fields = { year: '', month: '', day: '' };
    order.forEach((name, i) => (fields[name] = groups[i]));
  } else if (groups.length === 1 && (groups[0].length === 8 || groups[0].length === 6)) {
    // Digits alone, as a segmented field would take them: the locale's order, a 4- or 2-digit year.
    const yearLength = groups[0].length - 4;
    let at = 0;
    fields = { year: '', month: '', day: '' };
    for (const name of localeForms().order) {
      const length = name === 'year' ? yearLength : 2;
      fields[name] = groups[0].slice(at, at + length);
      at += length;
    }
  } else {
    return null;
  }
  if (fields.month.length > 2 || fields.day.length > 2) return null;
  const year = readYear(fields.year, now);
  const month = Number(fields.month);
  const day = Number(fields.day);
  if (year == null || month < 1 || month > 12 || day < 1) return null;
  const date = new Date(year, month - 1, day);
  if (date.getMonth() !== month - 1 || date.getDate() !== day) return null;
  return { year, month, day };
}

const DATE_CHARACTERS = /^[\d\s./,-]+$/;

/** A typed day: the locale's order with any separators, ISO (2026-12-16), or digits alone. */
export function readDay(text: string, now: Date = new Date()): Typed<CalendarDay> {
  const trimmed = text.trim();
  if (trimmed === '') return EMPTY;
  if (!DATE_CHARACTERS.test(trimmed)) return UNREADABLE;
  const day = readDayGroups(trimmed.split(/\D+/).filter(Boolean), now);
  return day ? { value: day } : UNREADABLE;
}

/**
 * A typed time as a minute of the day: "9", "9:30", "0930", "21.30", "9:30 pm", "9pm" or the
 * locale's own words for AM and PM. Without them the hour is read on a 24-hour clock.
 */
export function readTime(text: string): Typed<number> {
  let rest = fold(text);
  if (rest === '') return EMPTY;
  const { am, pm } = localeForms().periods;
  let afternoon: boolean | null = null;
  // Longest words first, so "pm" is not read as a "p" with an "m" left over.
  for (const [words, isPm] of [[pm, true], [am, false]] as const) {
    for (const word of [...words].sort((a, b) => b.length - a.length)) {
      if (afternoon == null && rest.endsWith(word)) {
        afternoon = isPm;
        rest = rest.slice(0, -word.length);
      } else if (afternoon == null && rest.startsWith(word) && /^\D/.test(word)) {
        afternoon = isPm;
        rest = rest.slice(word.length);
      }
    }
  }
  const match = /^(\d{1,2})(?:[:.h]?(\d{2}))?$/.exec(rest);
  if (!match) return UNREADABLE;
  let hours = Number(match[1]);
  const minutes = match[2] == null ? 0 : Number(match[2]);
  if (minutes > 59) return UNREADABLE;
  if (afternoon != null) {
    if (hours < 1 || hours > 12) return UNREADABLE;
    hours = (hours % 12) + (afternoon ? 12 : 0);
  } else if (hours > 23) {
    return UNREADABLE;
  }
  return { value: hours * 60 + minutes };
}

/** Epoch seconds of a local day at a minute of that day. */
export function localSeconds({ year, month, day }: CalendarDay, minute: number): number {
  return new Date(year, month - 1, day, Math.floor(minute / 60), minute % 60).getTime() / 1000;
}

/** A typed date and time ("12/16/2026, 9:30 AM", "2026-12-16T09:30") as epoch seconds. */
export function readDateTime(text: string, now: Date = new Date()): Typed<number> {
  const trimmed = text.trim();
  if (trimmed === '') return EMPTY;
  // The day is the first three groups of digits (or one long group); the time is what follows.
  const match = /^(\d{6,8}|\d+\D+\d+\D+\d+)(?:\s*(?:,|T|\s)\s*)(.+)$/.exec(trimmed);
  if (!match || !DATE_CHARACTERS.test(match[1])) return UNREADABLE;
  const day = readDayGroups(match[1].split(/\D+/).filter(Boolean), now);
  const time = readTime(match[2]);
  if (!day || !('value' in time)) return UNREADABLE;
  return { value: localSeconds(day, time.value) };
}

/** Examples for the texts that say a field cannot be read, in the forms the user is expected to type. */
export function dayExample(now: Date = new Date()): string {
  return dayText(dayOf(now));
}

export function timeExample(): string {
  return timeText(9 * 60);
}
