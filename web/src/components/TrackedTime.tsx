import { formatDuration, trackedNow } from '../data/format';
import type { Task } from '../data/types';
import { useTickingNow } from '../data/useTickingNow';

type Timed = Pick<Task, 'tracked_seconds' | 'timer_started_at'>;

/**
 * A task's tracked time. It is the only part of a row, card or sheet that ticks, so a running
 * timer redraws this text once a second and nothing around it.
 */
export function TrackedTime({ task, form }: { task: Timed; form: 'clock' | 'short' }) {
  const now = useTickingNow(task.timer_started_at != null);
  return <>{formatDuration(trackedNow(task, now), form)}</>;
}
