// How a run of time reads in the time card: its day and its span in the locale's clock.
import { dueLabel, minuteToTime } from '../../data/format';

/** The local time of day of epoch seconds, in the locale's clock. */
export function timeOfDay(seconds: number): string {
  const d = new Date(seconds * 1000);
  return minuteToTime(d.getHours() * 60 + d.getMinutes());
}

/** "Today · 9:00 AM – 10:20 AM": the day the time began and its span. */
export function spanText(start: number, end: number): string {
  return `${dueLabel(start).text} · ${timeOfDay(start)} – ${timeOfDay(end)}`;
}
