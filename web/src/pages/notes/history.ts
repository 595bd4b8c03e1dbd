// The journal as History shows it: entries newest first, in runs of the same source (and client),
// each run named for people and undone as a whole.
import { formatDate, localMidnight, nowSeconds, relativeTime } from '../../data/format';
import type { ChangeSource, HistoryEntry } from '../../data/types';
import { product } from '../../product';

/** History shows this many of the newest entries. */
export const HISTORY_ENTRIES = 200;

export interface HistoryGroup {
  /** The oldest entry's id, which stays the group's while newer entries join it. */
  key: number;
  name: string;
  entries: HistoryEntry[];
}

const NAMES: Record<Exclude<ChangeSource, 'mcp' | 'computer'>, string> = {
  window: 'You',
  assistant: product.aiName,
  routines: 'Routines',
  import: 'Import',
  reminders: 'Reminders',
  'command line': 'Command line',
};

/** Who made a change, in the words History uses. */
export function sourceName(source: ChangeSource, client: string): string {
  if (source === 'mcp') return client || 'An AI client';
  if (source === 'computer') return client || 'Another computer';
  return NAMES[source] ?? source;
}

/** Consecutive entries of one source and client, in the order given (newest first). */
export function groupHistory(entries: readonly HistoryEntry[]): HistoryGroup[] {
  const groups: (HistoryGroup & { source: ChangeSource; client: string })[] = [];
  for (const entry of entries) {
    const last = groups.at(-1);
    if (last && last.source === entry.source && last.client === entry.client) last.entries.push(entry);
    else groups.push({ key: 0, name: sourceName(entry.source, entry.client), source: entry.source, client: entry.client, entries: [entry] });
  }
  return groups.map(({ name, entries: run }) => ({ key: run.at(-1)!.id, name, entries: run }));
}

/** The group's changes that can still be undone: not undone, and not themselves an undo or redo. */
export function undoableIds(group: HistoryGroup): number[] {
  return group.entries.filter((e) => e.kind === 'change' && !e.undone).map((e) => e.id);
}

/** The clock time for today, otherwise the day and time as the activity log writes them. */
export function whenLabel(at: number, now: number = nowSeconds()): string {
  return at >= localMidnight(now) ? formatDate({ hour: 'numeric', minute: '2-digit' }, new Date(at * 1000)) : relativeTime(at, now);
}

/** "7 changes · 10:42": how many, and when the newest was made. */
export function groupDetails(group: HistoryGroup, now: number = nowSeconds()): string {
  const count = group.entries.length;
  return `${count} ${count === 1 ? 'change' : 'changes'} · ${whenLabel(group.entries[0].at, now)}`;
}

/** "research-bot · 7 changes · 10:42": who, how many and when. */
export const groupLabel = (group: HistoryGroup, now: number = nowSeconds()) => `${group.name} · ${groupDetails(group, now)}`;
