import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { makeTask } from '../../data/testTasks';
import type { Report, WorkSpan } from '../../data/types';
import { estimateWords, percentOff } from './estimates';
import { chartScale, reportFigures, wholePercents } from './figures';
import { reportMarkdown } from './markdown';
import { periodDays, periodHeading, periodLabel, periodRange, reportFileName, type Period } from './period';

const at = (y: number, m: number, d: number, h = 0, min = 0) => new Date(y, m - 1, d, h, min).getTime() / 1000;
const HOUR = 3600;

function report(fields: Partial<Report> = {}): Report {
  const estimates = { tasks: 0, estimated_minutes: 0, tracked_seconds: 0, projects: [], furthest: [] };
  return { from: 0, to: 1, done: [], added: 0, spans: [], overdue: [], estimates, ...fields };
}

function span(task_id: number, project: string, start: number, end: number): WorkSpan {
  return { task_id, title: `Task ${task_id}`, project, start, end };
}

describe('periods', () => {
  it('takes the week from Monday and labels it with the year of its last day', () => {
    const week = periodRange('week', 0, new Date(2026, 11, 31, 15, 0));
    expect(week).toEqual({ kind: 'week', start: at(2026, 12, 28), end: at(2027, 1, 4) });
    expect(periodLabel(week)).toBe('Dec 28 – Jan 3, 2027');
    expect(periodHeading(week)).toBe('Week of Dec 28 – Jan 3, 2027');
    expect(periodDays(week).map((d) => d.short)).toEqual(['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun']);
    expect(periodDays(week)[4].long).toBe('Friday, Jan 1');
    expect(reportFileName(week)).toBe('Report 2026-12-28.md');
  });

  it.each<[string, 'week' | 'month', number, Date, string, string]>([
    ['a Sunday still belongs to the week before', 'week', 0, new Date(2027, 0, 3, 23, 59), 'Dec 28 – Jan 3, 2027', '2026-12-28'],
    ['a week back across the year end', 'week', -1, new Date(2027, 0, 5), 'Dec 28 – Jan 3, 2027', '2026-12-28'],
    ['a week inside one month', 'week', -2, new Date(2026, 11, 21), 'Dec 7 – 13, 2026', '2026-12-07'],
    ['the month back across the year end', 'month', -1, new Date(2027, 0, 1), 'December 2026', '2026-12-01'],
    ['thirteen months back', 'month', -13, new Date(2027, 0, 31), 'December 2025', '2025-12-01'],
  ])('%s', (_, kind, offset, now, label, first) => {
    const period = periodRange(kind, offset, now);
    expect(periodLabel(period)).toBe(label);
    expect(reportFileName(period)).toBe(`Report ${first}.md`);
  });

  it('has one day per calendar day of a month, labelled by its number', () => {
    const days = periodDays(periodRange('month', 0, new Date(2027, 1, 10)));
    expect(days.map((d) => d.short)).toEqual(Array.from({ length: 28 }, (_, i) => String(i + 1)));
    expect(periodHeading(periodRange('month', 0, new Date(2027, 1, 10)))).toBe('Month of February 2027');
  });
});

describe('across a clock change in Europe/Berlin', () => {
  const zone = process.env.TZ;
  // Fresh modules, so that no date formatter made in the other zone is reused.
  let berlin: typeof import('./period');
  let figuresOf: typeof import('./figures').reportFigures;
  beforeAll(async () => {
    process.env.TZ = 'Europe/Berlin';
    vi.resetModules();
    berlin = await import('./period');
    figuresOf = (await import('./figures')).reportFigures;
  });
  afterAll(() => {
    process.env.TZ = zone;
  });

  it.each([
    ['late March: the Sunday has 23 hours', new Date(2027, 2, 24, 12), 'Mar 22 – 28, 2027', 23],
    ['late October: the Sunday has 25 hours', new Date(2027, 9, 27, 12), 'Oct 25 – 31, 2027', 25],
  ])('%s', (_, now, label, sundayHours) => {
    const week = berlin.periodRange('week', 0, now);
    expect(berlin.periodLabel(week)).toBe(label);
    expect(new Date(week.start * 1000).getHours()).toBe(0);
    expect(new Date(week.end * 1000).getHours()).toBe(0);
    expect(week.end - week.start).toBe((6 * 24 + sundayHours) * HOUR);
    const days = berlin.periodDays(week);
    expect(days.map((d) => (d.end - d.start) / HOUR)).toEqual([24, 24, 24, 24, 24, 24, sundayHours]);
    // Each day ends where the next begins: a stretch over the whole week lands once in its days.
    const figures = figuresOf(report({ spans: [span(1, 'Home', week.start, week.end)] }), days);
    expect(figures.days.map((d) => d.seconds / HOUR)).toEqual([24, 24, 24, 24, 24, 24, sundayHours]);
  });

  it('a month neither counts an hour twice nor loses one around the change', () => {
    for (const month of [2, 9]) {
      const period = berlin.periodRange('month', 0, new Date(2027, month, 15));
      const days = berlin.periodDays(period);
      const stretch = span(1, '', period.start + 27 * 24 * HOUR, period.start + 29 * 24 * HOUR + 5 * HOUR);
      const figures = figuresOf(report({ spans: [stretch] }), days);
      const counted = figures.days.reduce((sum, d) => sum + d.seconds, 0);
      expect(counted).toBe(stretch.end - stretch.start);
      expect(figures.total).toBe(stretch.end - stretch.start);
    }
  });
});

describe('figures', () => {
  const week: Period = periodRange('week', 0, new Date(2026, 11, 9));
  const days = periodDays(week);

  it('counts a span over midnight on both days but once for its project and task', () => {
    const figures = reportFigures(report({ spans: [span(7, 'Home', at(2026, 12, 8, 23, 30), at(2026, 12, 9, 0, 30))] }), days);
    expect(figures.days.map((d) => d.seconds / 60)).toEqual([0, 30, 30, 0, 0, 0, 0]);
    expect(figures.projects).toEqual([{ name: 'Home', seconds: HOUR, percent: 100 }]);
    expect(figures.byTask.get(7)).toBe(HOUR);
    expect(figures.total).toBe(HOUR);
  });

  it('orders projects largest first, ties in order of first occurrence, and names the empty project', () => {
    const spans = [
      span(1, 'Work', at(2026, 12, 7, 9), at(2026, 12, 7, 9, 20)),
      span(2, '', at(2026, 12, 7, 10), at(2026, 12, 7, 10, 30)),
      span(3, 'Home', at(2026, 12, 7, 11), at(2026, 12, 7, 11, 40)),
      span(1, 'Work', at(2026, 12, 8, 9), at(2026, 12, 8, 9, 10)),
    ];
    expect(reportFigures(report({ spans }), days).projects).toEqual([
      { name: 'Home', seconds: 40 * 60, percent: 40 },
      { name: 'Work', seconds: 30 * 60, percent: 30 },
      { name: 'No project', seconds: 30 * 60, percent: 30 },
    ]);
  });

  it.each([
    ['halves that round up twice would make 101', [505, 255, 240], [51, 25, 24]],
    ['thirds that round down would make 99', [1, 1, 1], [34, 33, 33]],
    ['a share under half a percent still counts toward 100', [996, 2, 2], [100, 0, 0]],
    ['two', [2, 1], [67, 33]],
    ['one', [7], [100]],
    ['none', [], []],
  ])('shares in whole percents add up to 100: %s', (_, seconds, percents) => {
    expect(wholePercents(seconds)).toEqual(percents);
  });

  it('takes the first of the busiest days, none without time, and scales bars to at least an hour', () => {
    const empty = reportFigures(report(), days);
    expect(empty.busiest).toBeNull();
    expect(chartScale(empty)).toBe(HOUR);
    const spans = [
      span(1, 'A', at(2026, 12, 8, 9), at(2026, 12, 8, 9, 20)),
      span(1, 'A', at(2026, 12, 10, 9), at(2026, 12, 10, 9, 20)),
    ];
    const figures = reportFigures(report({ spans }), days);
    expect(figures.busiest?.long).toBe('Tuesday, Dec 8');
    // Twenty minutes in an otherwise empty week fill a third of the bar.
    expect(figures.busiest!.seconds / chartScale(figures)).toBeCloseTo(1 / 3);
    const long = reportFigures(report({ spans: [span(1, 'A', at(2026, 12, 9, 8), at(2026, 12, 9, 11))] }), days);
    expect(chartScale(long)).toBe(3 * HOUR);
  });

  it('groups done tasks by project in order of first occurrence, tasks in the report order', () => {
    const done = [makeTask(1, { project: 'B' }), makeTask(2, { project: '' }), makeTask(3, { project: 'B' })];
    const groups = reportFigures(report({ done }), days).done;
    expect(groups.map((g) => [g.project, g.tasks.map((t) => t.id)])).toEqual([
      ['B', [1, 3]],
      ['No project', [2]],
    ]);
  });
});

describe('reportMarkdown', () => {
  const week = periodRange('week', 0, new Date(2026, 11, 9));
  const days = periodDays(week);
  const heading = periodHeading(week);
  const markdown = (r: Report) => reportMarkdown(heading, r, reportFigures(r, days));

  it.each<[string, Report, string[]]>([
    ['an empty report', report(), ['# Week of Dec 7 – 13, 2026', '', '**Done:** 0 · **Time tracked:** 0m · **Added:** 0', '']],
    [
      'done tasks without tracked time, one without a project',
      report({ done: [makeTask(1, { title: 'Pay rent', project: 'Home' }), makeTask(2, { title: 'Call Ana', project: '' })], added: 3 }),
      [
        '# Week of Dec 7 – 13, 2026', '',
        '**Done:** 2 · **Time tracked:** 0m · **Added:** 3', '',
        '## Done', '',
        '### Home', '', '- Pay rent', '',
        '### No project', '', '- Call Ana', '',
      ],
    ],
    [
      'time by project, a done task with its time, and overdue tasks with and without a project',
      report({
        done: [makeTask(4, { title: 'Ship it', project: 'Work' })],
        spans: [
          span(4, 'Work', at(2026, 12, 7, 9), at(2026, 12, 7, 10, 30)),
          span(9, '', at(2026, 12, 8, 9), at(2026, 12, 8, 9, 5)),
        ],
        overdue: [makeTask(5, { title: 'Tax return', project: 'Home' }), makeTask(6, { title: 'Dentist', project: '' })],
      }),
      [
        '# Week of Dec 7 – 13, 2026', '',
        '**Done:** 1 · **Time tracked:** 1h 35m · **Added:** 0', '',
        '## Time by project', '', '- Work: 1h 30m', '- No project: 5m', '',
        '## Done', '', '### Work', '', '- Ship it (1h 30m)', '',
        '## Still open and overdue', '', '- Tax return (Home)', '- Dentist', '',
      ],
    ],
    [
      'estimates in all, by project and the furthest off, before what is overdue',
      report({
        done: [makeTask(4, { title: 'Ship it', project: 'Work', estimate_minutes: 390 })],
        spans: [span(4, 'Work', at(2026, 12, 7, 9), at(2026, 12, 7, 17, 10))],
        estimates: {
          tasks: 2,
          estimated_minutes: 420,
          tracked_seconds: 490 * 60,
          projects: [
            { project: 'Work', tasks: 1, estimated_minutes: 390, tracked_seconds: 490 * 60 },
            { project: '', tasks: 1, estimated_minutes: 30, tracked_seconds: 0 },
          ],
          furthest: [
            { task_id: 4, title: 'Ship it', project: 'Work', estimated_minutes: 390, tracked_seconds: 490 * 60 },
            { task_id: 7, title: 'Call Ana', project: '', estimated_minutes: 30, tracked_seconds: 0 },
          ],
        },
      }),
      [
        '# Week of Dec 7 – 13, 2026', '',
        '**Done:** 1 · **Time tracked:** 8h 10m · **Added:** 0', '',
        '## Time by project', '', '- Work: 8h 10m', '',
        '## Done', '', '### Work', '', '- Ship it (8h 10m)', '',
        '## Estimates', '', 'Estimated 7h, took 8h 10m: 17 % over', '',
        '- Work: Estimated 6h 30m, took 8h 10m: 26 % over',
        '- No project: Estimated 30m, took 0m: 100 % under', '',
        '### Furthest off', '',
        '- Ship it: Estimated 6h 30m, took 8h 10m: 26 % over',
        '- Call Ana: Estimated 30m, took 0m: 100 % under', '',
      ],
    ],
  ])('%s', (_, r, lines) => {
    expect(markdown(r)).toBe(lines.join('\n'));
  });
});

describe('estimates against the time taken', () => {
  it.each([
    [390, 490 * 60, 26, 'Estimated 6h 30m, took 8h 10m: 26 % over'],
    [60, 30 * 60, -50, 'Estimated 1h, took 30m: 50 % under'],
    [200, 200 * 60 + 30, 0, 'Estimated 3h 20m, took 3h 20m: on the estimate'],
    [1, 10 * HOUR, 59900, 'Estimated 1m, took 10h: 59900 % over'],
  ])('%i minutes planned, %i seconds taken', (minutes, seconds, percent, words) => {
    expect(percentOff(minutes, seconds)).toBe(percent);
    expect(estimateWords(minutes, seconds)).toBe(words);
  });
});
