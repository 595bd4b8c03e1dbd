import { BUCKET_VALUES, PRIORITY_VALUES, STATUS_VALUES, type Priority, type Status } from './types';

export type Tone = 'neutral' | 'accent' | 'info' | 'success' | 'warning' | 'danger';

export interface Option<V extends string> {
  value: V;
  label: string;
  tone: Tone;
}

type Look = Omit<Option<string>, 'value'>;

/** Each word with its look, in the order of its list. */
function options<V extends string>(values: readonly V[], looks: Record<V, Look>): readonly Option<V>[] {
  return values.map((value) => ({ value, ...looks[value] }));
}

export const STATUSES = options(STATUS_VALUES, {
  todo: { label: 'To do', tone: 'neutral' },
  in_progress: { label: 'In progress', tone: 'accent' },
  waiting: { label: 'Waiting', tone: 'warning' },
  done: { label: 'Done', tone: 'success' },
});

export const PRIORITIES = options(PRIORITY_VALUES, {
  low: { label: 'Low', tone: 'neutral' },
  normal: { label: 'Normal', tone: 'info' },
  high: { label: 'High', tone: 'warning' },
  urgent: { label: 'Urgent', tone: 'danger' },
});

export const BUCKETS = options(BUCKET_VALUES, {
  today: { label: 'Today', tone: 'neutral' },
  this_week: { label: 'This week', tone: 'neutral' },
  next_week: { label: 'Next week', tone: 'neutral' },
  backlog: { label: 'Backlog', tone: 'neutral' },
});

// Values the native side may add later must still draw: unknown ones fall back rather than break a page.
export function statusOption(value: string): Option<Status> {
  return STATUSES.find((o) => o.value === value) ?? STATUSES[0];
}

export function priorityOption(value: string): Option<Priority> {
  return PRIORITIES.find((o) => o.value === value) ?? PRIORITIES[1];
}

export function bucketLabel(value: string): string {
  return BUCKETS.find((o) => o.value === value)?.label ?? value;
}

/** Sort rank of a priority, the most pressing first (0); an unknown one ranks as normal. */
export function priorityRank(value: string): number {
  const index = (PRIORITY_VALUES as readonly string[]).indexOf(value);
  return PRIORITY_VALUES.length - 1 - (index < 0 ? PRIORITY_VALUES.indexOf('normal') : index);
}
