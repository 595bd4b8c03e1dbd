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

const newestDone = (a: Task, b: Task) => (b.completed_at ?? 0) - (a.completed_at ?? 0);

/** The shown tasks per status column, each column in its order. */
export function boardColumns(tasks: readonly Task[], bucket: BucketFilter, project: string | null): Record<Status, Task[]> {
  const columns = Object.fromEntries(STATUS_VALUES.map((s) => [s, []])) as unknown as Record<Status, Task[]>;
  for (const t of tasks) {
    if (bucket !== 'all' && t.bucket !== bucket) continue;
    if (project != null && t.project !== project) continue;
    // A status the board does not know is shown as to do, as everywhere else.
    (columns[t.status] ?? columns.todo).push(t);
  }
  for (const status of STATUSES) columns[status.value].sort(status.value === 'done' ? newestDone : byPriority);
  return columns;
}

/** The neighbouring column's status for a keyboard move, or null at the edge. */
export function neighbourStatus(status: Status, step: -1 | 1): Status | null {
  const index = STATUSES.findIndex((s) => s.value === status);
  return STATUSES[index + step]?.value ?? null;
}

export const BUCKET_FILTERS: readonly { value: BucketFilter; label: string }[] = [{ value: 'all', label: 'Everything' }, ...BUCKETS];
