import { formatMinutes } from '../../data/format';

export const NO_ESTIMATE = 'none';

const CHOICES: readonly { value: string; label: string }[] = [
  { value: NO_ESTIMATE, label: 'No estimate' },
  { value: '15', label: '15 minutes' },
  { value: '30', label: '30 minutes' },
  { value: '45', label: '45 minutes' },
  { value: '60', label: '1 hour' },
  { value: '90', label: '1.5 hours' },
  { value: '120', label: '2 hours' },
  { value: '180', label: '3 hours' },
  { value: '240', label: '4 hours' },
  { value: '480', label: 'A full day' },
];

/** The estimate chooser's value for a task's estimate. */
export const estimateValue = (minutes: number | null) => (minutes ? String(minutes) : NO_ESTIMATE);

/** The choices, plus the task's own estimate at the end when it is none of them (set by a routine, say). */
export function estimateChoices(minutes: number | null): { value: string; label: string }[] {
  const value = estimateValue(minutes);
  if (CHOICES.some((c) => c.value === value)) return [...CHOICES];
  return [...CHOICES, { value, label: formatMinutes(minutes) ?? value }];
}

/** What the chosen value sends as `estimate_minutes`. */
export const estimateMinutes = (value: string) => (value === NO_ESTIMATE ? null : Number(value));
