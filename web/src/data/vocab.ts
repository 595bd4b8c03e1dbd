import type { Bucket, Priority, Status } from './types';

export type Tone = 'neutral' | 'accent' | 'info' | 'success' | 'warning' | 'danger';

export interface Option<V extends string> {
  value: V;
  label: string;
  tone: Tone;
}

export const STATUSES: readonly Option<Status>[] = [
  { value: 'todo', label: 'To do', tone: 'neutral' },
  { value: 'in_progress', label: 'In progress', tone: 'accent' },
  { value: 'waiting', label: 'Waiting', tone: 'warning' },
  { value: 'done', label: 'Done', tone: 'success' },
];

export const PRIORITIES: readonly Option<Priority>[] = [
  { value: 'low', label: 'Low', tone: 'neutral' },
  { value: 'normal', label: 'Normal', tone: 'info' },
  { value: 'high', label: 'High', tone: 'warning' },
  { value: 'urgent', label: 'Urgent', tone: 'danger' },
];

export const BUCKETS: readonly Option<Bucket>[] = [
  { value: 'today', label: 'Today', tone: 'neutral' },
  { value: 'this_week', label: 'This week', tone: 'neutral' },
  { value: 'next_week', label: 'Next week', tone: 'neutral' },
  { value: 'backlog', label: 'Backlog', tone: 'neutral' },
];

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

const PRIORITY_RANK: Record<string, number> = { urgent: 0, high: 1, normal: 2, low: 3 };

/** Sort rank of a priority; an unknown one ranks as normal. */
export function priorityRank(value: string): number {
  return PRIORITY_RANK[value] ?? PRIORITY_RANK.normal;
}
