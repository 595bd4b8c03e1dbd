// What the report page draws, added up from the work spans and task lists of one report.
import type { Report, Task } from '../../data/types';
import type { Day } from './period';

export const NO_PROJECT = 'No project';

export interface DayTotal extends Day {
  seconds: number;
}

export interface ProjectTotal {
  name: string;
  seconds: number;
  /** Whole percent of the total; the projects' percents add up to exactly 100. */
  percent: number;
}

export interface DoneGroup {
  project: string;
  tasks: Task[];
}

export interface ReportFigures {
  total: number;
  days: DayTotal[];
  /** Largest first; ties keep the order in which the projects first occurred. */
  projects: ProjectTotal[];
  /** Tracked seconds in the period by task id. */
  byTask: Map<number, number>;
  /** The first day with the most time; null when nothing was tracked. */
  busiest: DayTotal | null;
  /** Done tasks by project, groups in order of first occurrence. */
  done: DoneGroup[];
}

const projectName = (project: string) => project || NO_PROJECT;

/**
 * Each value's share of their sum in whole percents that add up to 100 (largest remainder): every
 * share is rounded down, and the points left over go to the largest fractions, ties to the earlier.
 * Rounding each share on its own could show 99 % or 101 % in all.
 */
export function wholePercents(values: readonly number[]): number[] {
  const sum = values.reduce((a, b) => a + b, 0);
  if (sum <= 0) return values.map(() => 0);
  const exact = values.map((v) => (v * 100) / sum);
  const percents = exact.map(Math.floor);
  let left = 100 - percents.reduce((a, b) => a + b, 0);
  const byFraction = exact.map((_, i) => i).sort((a, b) => exact[b] - percents[b] - (exact[a] - percents[a]) || a - b);
  for (const i of byFraction) {
    if (left-- <= 0) break;
    percents[i]++;
  }
  return percents;
}

/** The first day whose end is after `at` (days are in order and touch each other). */
function firstDayEndingAfter(days: readonly Day[], at: number): number {
  let low = 0;
  let high = days.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (days[mid].end <= at) low = mid + 1;
    else high = mid;
  }
  return low;
}

export function reportFigures(report: Report, periodDays: readonly Day[]): ReportFigures {
  const days: DayTotal[] = periodDays.map((day) => ({ ...day, seconds: 0 }));
  const byProject = new Map<string, number>();
  const byTask = new Map<number, number>();
  let total = 0;
  for (const span of report.spans) {
    const length = span.end - span.start;
    total += length;
    const project = projectName(span.project);
    byProject.set(project, (byProject.get(project) ?? 0) + length);
    byTask.set(span.task_id, (byTask.get(span.task_id) ?? 0) + length);
    // A span over midnight counts on each day for the part inside it.
    for (let i = firstDayEndingAfter(days, span.start); i < days.length && days[i].start < span.end; i++) {
      const overlap = Math.min(span.end, days[i].end) - Math.max(span.start, days[i].start);
      if (overlap > 0) days[i].seconds += overlap;
    }
  }
  // Array.prototype.sort is stable, so equal totals stay in order of first occurrence.
  const sorted = [...byProject].map(([name, seconds]) => ({ name, seconds })).sort((a, b) => b.seconds - a.seconds);
  const percents = wholePercents(sorted.map((p) => p.seconds));
  const projects = sorted.map((p, i) => ({ ...p, percent: percents[i] }));
  let busiest: DayTotal | null = null;
  for (const day of days) if (day.seconds > (busiest?.seconds ?? 0)) busiest = day;

  const groups = new Map<string, Task[]>();
  for (const task of report.done) {
    const project = projectName(task.project);
    const group = groups.get(project);
    if (group) group.push(task);
    else groups.set(project, [task]);
  }
  const done = [...groups].map(([project, tasks]) => ({ project, tasks }));
  return { total, days, projects, byTask, busiest, done };
}

/** The seconds a full-height bar stands for: the busiest day, but never less than an hour. */
export function chartScale(figures: Pick<ReportFigures, 'busiest'>): number {
  return Math.max(3600, figures.busiest?.seconds ?? 0);
}
