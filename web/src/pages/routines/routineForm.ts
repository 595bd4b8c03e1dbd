// The routine dialog's working copy and the rules its controls follow, kept apart from the drawing.
import type { Routine } from '../../data/types';

/** A routine not yet saved: weekdays at 9 AM. */
export function newRoutine(): Routine {
  return {
    id: null,
    title: '',
    project: '',
    priority: 'normal',
    estimate_minutes: null,
    days: [1, 2, 3, 4, 5],
    remind_minute: 540,
    active: true,
  };
}

/** The day buttons, Monday first. */
export const DAY_BUTTONS = [1, 2, 3, 4, 5, 6, 0] as const;

export const DAY_PRESETS = ['Weekdays', 'Every day', 'Weekly'] as const;
export type DayPreset = (typeof DAY_PRESETS)[number];

/** The days a preset gives; "Weekly" means on today's weekday. */
export function presetDays(preset: DayPreset, today: Date = new Date()): number[] {
  switch (preset) {
    case 'Weekdays':
      return [1, 2, 3, 4, 5];
    case 'Every day':
      return [0, 1, 2, 3, 4, 5, 6];
    case 'Weekly':
      return [today.getDay()];
  }
}

/** A click on a day button: removes the day, or adds it after the ones already picked. */
export function toggleDay(days: readonly number[], day: number): number[] {
  return days.includes(day) ? days.filter((d) => d !== day) : [...days, day];
}

export const ESTIMATES: readonly { minutes: number | null; label: string }[] = [
  { minutes: null, label: 'No estimate' },
  { minutes: 5, label: '5 minutes' },
  { minutes: 10, label: '10 minutes' },
  { minutes: 15, label: '15 minutes' },
  { minutes: 30, label: '30 minutes' },
  { minutes: 45, label: '45 minutes' },
  { minutes: 60, label: '1 hour' },
  { minutes: 120, label: '2 hours' },
];

/**
 * Why the working copy may not be saved yet, in the words the dialog shows beside its button, or
 * null when it may: it needs a name, at least one day, and a reminder time that can be read.
 */
export function notReadyReason(routine: Pick<Routine, 'title' | 'days'>, timeReadable: boolean): string | null {
  if (routine.title.trim() === '') return 'Give the routine a name.';
  if (routine.days.length === 0) return 'Pick at least one day.';
  if (!timeReadable) return 'Fix the time in “Remind me at”, or leave it empty.';
  return null;
}

/** The routine as it is sent to be saved: the whole record and nothing else. */
export function routineToSave(routine: Routine): Routine {
  const { id, title, project, priority, estimate_minutes, days, remind_minute, active } = routine;
  return { id, title, project, priority, estimate_minutes, days, remind_minute, active };
}
