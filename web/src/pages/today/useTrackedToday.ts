// The time tracked today, as the report counts it: the part of every time entry inside the local
// day plus the running timers. The plan answers it (one query shared with the report); between
// answers the running timers' seconds are added here, so the figure ticks while they run.
import { useEffect, useReducer, useState } from 'react';
import { localMidnight, nowSeconds } from '../../data/format';
import { planService } from '../../data/planService';
import type { TrackedTime } from '../../data/types';
import { useTickingNow } from '../../data/useTickingNow';

/** The figure at `now`, from an answer read at `tracked.at` for a period ending at `to`. */
export function trackedAt(tracked: TrackedTime, now: number, to: number): number {
  return tracked.seconds + tracked.running * Math.max(0, Math.min(now, to) - tracked.at);
}

function nextMidnight(now: number): number {
  const d = new Date(now * 1000);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() + 1).getTime() / 1000;
}

/**
 * Seconds tracked today, or null until the plan has answered. Asked again whenever `version`
 * changes (the task list: a timer started, paused or stopped anywhere) and when a new day begins;
 * an answer that comes after a newer question is dropped, and a failed one keeps the last figure.
 */
export function useTrackedToday(version: unknown): number | null {
  const [answer, setAnswer] = useState<{ from: number; tracked: TrackedTime } | null>(null);
  const now = useTickingNow((answer?.tracked.running ?? 0) > 0);
  const from = localMidnight(now);
  const to = nextMidnight(now);
  // Nothing may tick at midnight (no timer running): a timer of its own starts the new day.
  const [, newDay] = useReducer((n: number) => n + 1, 0);
  useEffect(() => {
    const id = window.setTimeout(newDay, (to - nowSeconds()) * 1000 + 50);
    return () => window.clearTimeout(id);
  }, [to]);
  useEffect(() => {
    let current = true;
    planService.trackedTime(from, to).then(
      (tracked) => current && setAnswer({ from, tracked }),
      () => {},
    );
    return () => {
      current = false;
    };
  }, [from, to, version]);
  if (!answer || answer.from !== from) return null;
  return trackedAt(answer.tracked, now, to);
}
