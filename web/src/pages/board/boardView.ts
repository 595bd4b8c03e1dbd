// What the Board shows for the chosen filters, derived from the task list at each drawing.
import { byPriority } from '../../data/format';
import { BUCKET_VALUES, STATUS_VALUES, type Bucket, type Status, type Task } from '../../data/types';
import { BUCKETS, STATUSES } from '../../data/vocab';

/** "Everything" or one bucket. */
export type BucketFilter = 'all' | Bucket;

/** Tasks not done per bucket filter, over the whole list whatever project is chosen. */
export function bucketCounts(tasks: readonly Task[]): Record<BucketFilter, number> {
  const counts = Object.fromEntries([['all', 0], ...BUCKET_VALUES.map((b) => [b, 0])]) as Record<BucketFilter, number>;
  for (const t of tasks) {
    if (t.status === 'done') continue;
    counts.all++;
    if (t.bucket in counts) counts[t.bucket]++;
  }
  return counts;
}

/** A card moved by keyboard that has not reached the plan yet, drawn where it rests. */
export interface Placement {
  id: number;
  status: Status;
}

const newestDone = (a: Task, b: Task) => (b.completed_at ?? 0) - (a.completed_at ?? 0);
// An unknown bucket sorts after the known ones.
const bucketRank = (bucket: string) => {
  const index = BUCKETS.findIndex((b) => b.value === bucket);
  return index < 0 ? BUCKETS.length : index;
};

/**
 * The shown tasks per status column. Each column has its order (newest done first in Done, by
 * priority elsewhere); under "Everything" the buckets come first, so today's work is above next
 * week's however urgent that is.
 */
export function boardColumns(tasks: readonly Task[], bucket: BucketFilter, project: string | null, placed: Placement | null): Record<Status, Task[]> {
  const columns = Object.fromEntries(STATUS_VALUES.map((s) => [s, []])) as unknown as Record<Status, Task[]>;
  for (const t of tasks) {
    if (bucket !== 'all' && t.bucket !== bucket) continue;
    if (project != null && t.project !== project) continue;
    const shown = placed?.id === t.id ? { ...t, status: placed.status } : t;
    // A status the board does not know is shown as to do, as everywhere else.
    (columns[shown.status] ?? columns.todo).push(shown);
  }
  for (const status of STATUSES) {
    const order = status.value === 'done' ? newestDone : byPriority;
    columns[status.value].sort(bucket === 'all' ? (a, b) => bucketRank(a.bucket) - bucketRank(b.bucket) || order(a, b) : order);
  }
  return columns;
}

/** The neighbouring column's status for a keyboard move, or null at the edge. */
export function neighbourStatus(status: Status, step: -1 | 1): Status | null {
  const index = STATUSES.findIndex((s) => s.value === status);
  return STATUSES[index + step]?.value ?? null;
}

export const BUCKET_FILTERS: readonly { value: BucketFilter; label: string }[] = [{ value: 'all', label: 'Everything' }, ...BUCKETS];
