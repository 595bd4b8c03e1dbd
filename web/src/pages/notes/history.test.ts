import { describe, expect, it } from 'vitest';
import type { HistoryEntry } from '../../data/types';
import { groupHistory, groupLabel, sourceName, undoableIds } from './history';

const NOW = new Date(2026, 11, 17, 15, 0).getTime() / 1000;
const at = (hour: number, minute: number, daysAgo = 0) => new Date(2026, 11, 17 - daysAgo, hour, minute).getTime() / 1000;

function entry(id: number, source: HistoryEntry['source'], client = '', fields: Partial<HistoryEntry> = {}): HistoryEntry {
  return { id, at: at(10, 42), source, client, summary: `Change ${id}`, kind: 'change', undone: false, changes: 1, ...fields };
}

describe('History groups', () => {
  it('runs consecutive entries of one source and client together, newest first', () => {
    const groups = groupHistory([
      entry(9, 'mcp', 'research-bot'),
      entry(8, 'mcp', 'research-bot'),
      entry(7, 'mcp', 'notes-bot'),
      entry(6, 'assistant'),
      entry(5, 'window'),
      entry(4, 'window', '', { kind: 'undo', summary: 'Undid “Change 3”' }),
      entry(3, 'window', '', { undone: true }),
      entry(2, 'mcp', 'research-bot'),
    ]);
    expect(groups.map((g) => [g.key, g.name, g.entries.map((e) => e.id)])).toEqual([
      [8, 'research-bot', [9, 8]],
      [7, 'notes-bot', [7]],
      [6, 'Dayweaver AI', [6]],
      [3, 'You', [5, 4, 3]],
      [2, 'research-bot', [2]],
    ]);
    // Only changes not yet undone are undone again; an undo entry is not itself a change to undo.
    expect(undoableIds(groups[3])).toEqual([5]);
    expect(undoableIds({ key: 1, name: 'You', entries: [entry(1, 'window', '', { undone: true })] })).toEqual([]);
    expect(groupHistory([])).toEqual([]);
  });

  it.each([
    ['window', '', 'You'],
    ['mcp', 'research-bot', 'research-bot'],
    ['mcp', '', 'An AI client'],
    ['assistant', '', 'Dayweaver AI'],
    ['routines', '', 'Routines'],
    ['import', '', 'Import'],
    ['reminders', '', 'Reminders'],
    ['command line', '', 'Command line'],
  ] as const)('names %s (%s) as %s', (source, client, name) => {
    expect(sourceName(source, client)).toBe(name);
  });

  it('says who, how many and when: the time today, the day before that', () => {
    const [today] = groupHistory([entry(3, 'mcp', 'research-bot'), entry(2, 'mcp', 'research-bot', { at: at(9, 0) })]);
    expect(groupLabel(today, NOW)).toMatch(/^research-bot · 2 changes · 10:42( AM)?$/);
    const [earlier] = groupHistory([entry(1, 'assistant', '', { at: at(9, 15, 1) })]);
    expect(groupLabel(earlier, NOW)).toMatch(/^Dayweaver AI · 1 change · Yesterday, 9:15( AM)?$/);
  });
});
