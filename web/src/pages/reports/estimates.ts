// Estimates held against the time the done tasks took, in the words the report and its export use.
import { formatDuration } from '../../data/format';

/** The difference in whole percent of the estimate, above 0 when it took longer; 0 without an estimate. */
export function percentOff(estimatedMinutes: number, trackedSeconds: number): number {
  if (estimatedMinutes <= 0) return 0;
  const planned = estimatedMinutes * 60;
  const off = trackedSeconds - planned;
  // Half away from zero, as people round (and as the native side does).
  return Math.sign(off) * Math.round((Math.abs(off) * 100) / planned);
}

/** "Estimated 6h 30m, took 8h 10m: 26 % over" (or "… % under", or ": on the estimate"). */
export function estimateWords(estimatedMinutes: number, trackedSeconds: number): string {
  const percent = percentOff(estimatedMinutes, trackedSeconds);
  const how = percent === 0 ? 'on the estimate' : percent > 0 ? `${percent} % over` : `${-percent} % under`;
  return `Estimated ${formatDuration(estimatedMinutes * 60, 'short')}, took ${formatDuration(trackedSeconds, 'short')}: ${how}`;
}
