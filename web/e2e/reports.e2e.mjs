import assert from 'node:assert/strict';
import { join } from 'node:path';
import { installFakeBridge, sentCommands } from './fakeBridge.mjs';
import { ShellPage } from './shellPage.mjs';

// A Wednesday: the current week is Dec 7 – 13, 2026.
const NOW = new Date(2026, 11, 9, 15, 0);

/** The Reports page as a person sees it. */
class ReportsPage extends ShellPage {
  async show(query = '?demo') {
    await this.page.clock.setFixedTime(NOW);
    await this.open(query);
    await this.navButton('Reports').click();
    await this.loaded();
  }

  async loaded() {
    await this.page.locator('.dwv-figure').first().waitFor();
  }

  label() {
    return this.page.locator('.dwv-reports__label').textContent();
  }

  button(name) {
    return this.page.getByRole('button', { name, exact: true });
  }

  chart() {
    return this.page.getByRole('img', { name: /^Time tracked each day/ });
  }

  /** A blank spot in the content's padding: the usual resting place is on the chart. */
  async restPointer() {
    const { width } = this.page.viewportSize();
    // In steps, as a hand moves: a tooltip closes on the moves after the pointer left its bar.
    await this.page.mouse.move(width - 8, 70, { steps: 8 });
  }

  figure(label) {
    return this.page.locator('.dwv-figure', { hasText: label });
  }
}

/** Epoch seconds of a local time in December 2026. */
const dec = (day, h = 0, m = 0, s = 0) => new Date(2026, 11, day, h, m, s).getTime() / 1000;

/**
 * A week of 133h 30m, shared 50.5 : 25.5 : 24 between three projects (each share rounded alone
 * makes 101 %), with Wednesday the busiest day and a task done after half a minute's work.
 */
function longWeek() {
  const watered = {
    id: 1, title: 'Water the plants', notes: '', status: 'done', priority: 'normal', bucket: 'today', project: 'Home',
    estimate_minutes: null, tracked_seconds: 30, timer_started_at: null, due_at: null, sort_order: 1, created_at: dec(9, 8),
    updated_at: dec(9, 8, 1), completed_at: dec(9, 8, 1), remind_at: null, routine_id: null, files: [], comments: [],
  };
  const span = (task_id, project, start, seconds) => ({ task_id, title: `Task ${task_id}`, project, start, end: start + seconds });
  return {
    done: [watered],
    added: 3,
    overdue: [],
    estimates: { tasks: 0, estimated_minutes: 0, tracked_seconds: 0, projects: [], furthest: [] },
    spans: [
      span(2, 'Finance', dec(8), 242_703),
      span(3, 'Team', dec(8, 12), 115_344),
      span(4, 'Home', dec(9), 122_523),
      span(1, 'Home', dec(9, 8), 30),
    ],
  };
}

export const tests = [
  ...[1200, 1081].map((width) => ({
    name: `at ${width} px the figures show whole, shares add up to 100 and half a minute reads "<1m"`,
    viewport: { width, height: 820 },
    async run({ page, base }) {
      await installFakeBridge(page, { count: 0, report: longWeek() });
      const reports = new ReportsPage(page, base);
      await reports.show('');
      const texts = (selector) => page.locator(selector).allTextContents();
      assert.deepEqual(await texts('.dwv-figure__value'), ['1', '133h 30m', '3', 'Wednesday']);
      assert.deepEqual(await texts('.dwv-figure__note'), ['68h 2m']);
      const cut = await page.locator('.dwv-figure *').evaluateAll((els) => els.filter((el) => el.scrollWidth > el.clientWidth).map((el) => el.textContent));
      assert.deepEqual(cut, []);
      assert.deepEqual(await texts('.dwv-reports__project-time'), ['67h 25m · 51%', '34h 2m · 25%', '32h 2m · 24%']);
      assert.deepEqual(await texts('.dwv-reports__task-time'), ['<1m']);
    },
  })),
  {
    name: 'moves between weeks and months, and "This week" comes back',
    async run({ page, base }) {
      const reports = new ReportsPage(page, base);
      await reports.show();
      assert.equal(await reports.label(), 'Dec 7 – 13, 2026');
      assert.ok(await reports.button('Next week').isDisabled(), 'no later week');
      assert.equal(await page.getByRole('button', { name: 'This week' }).count(), 0);
      assert.equal(await reports.button('Save as file').count(), 0, 'saving is for the desktop app');

      await reports.button('Previous week').click();
      await reports.button('Previous week').click();
      assert.equal(await reports.label(), 'Nov 23 – 29, 2026');
      await reports.loaded();
      assert.ok(!(await reports.button('Next week').isDisabled()));
      await reports.button('Next week').click();
      assert.equal(await reports.label(), 'Nov 30 – Dec 6, 2026');
      await page.getByRole('button', { name: 'This week' }).click();
      assert.equal(await reports.label(), 'Dec 7 – 13, 2026');
      await reports.loaded();

      await page.getByRole('radio', { name: 'Month' }).click();
      assert.equal(await reports.label(), 'December 2026');
      await reports.button('Previous month').click();
      assert.equal(await reports.label(), 'November 2026');
      await reports.loaded();
      await page.getByRole('button', { name: 'This month' }).waitFor();
      await page.getByRole('radio', { name: 'Week' }).click();
      assert.equal(await reports.label(), 'Dec 7 – 13, 2026', 'a new kind starts at the current period');
    },
  },
  {
    name: 'figures, panels and a month chart that hides every other label',
    async run({ page, base, artefacts }) {
      const reports = new ReportsPage(page, base);
      await reports.show();
      assert.equal(await reports.figure('Done').locator('.dwv-figure__value').textContent(), '2');
      assert.match(await reports.figure('Busiest day').locator('.dwv-figure__value').textContent(), /^(Mon|Tues|Wednes)day$/);
      assert.match(await reports.figure('Busiest day').locator('.dwv-figure__note').textContent(), /^\d+h( \d+m)?$/);
      await page.getByRole('region', { name: 'Where the time went' }).waitFor();
      await page.getByRole('region', { name: 'Done (2)' }).waitFor();
      await page.getByRole('region', { name: 'Still open and overdue' }).waitFor();
      assert.equal(await page.locator('table caption').textContent(), 'Time tracked each day');
      assert.equal(await page.locator('table tr').count(), 7);

      await page.getByRole('radio', { name: 'Month' }).click();
      await reports.loaded();
      const labels = reports.chart().locator('.dwv-chart__label');
      assert.equal(await labels.count(), 31);
      assert.equal(await labels.nth(0).evaluate((el) => getComputedStyle(el).visibility), 'hidden');
      assert.equal(await labels.nth(1).evaluate((el) => getComputedStyle(el).visibility), 'visible');
      assert.equal(await labels.nth(0).evaluate((el) => getComputedStyle(el).fontSize), '10px');
      await reports.chart().locator('.dwv-chart__column').nth(0).hover();
      assert.equal(await labels.nth(0).evaluate((el) => getComputedStyle(el).visibility), 'visible');
      assert.match(await reports.figure('Busiest day').locator('.dwv-figure__value').textContent(), /^Dec \d+$/);
      await reports.restPointer();
      await page.screenshot({ path: join(artefacts, 'reports-month.png'), fullPage: true });
    },
  },
  {
    name: 'the chart names itself and shows each day in a tooltip on hover and on focus',
    async run({ page, base }) {
      const reports = new ReportsPage(page, base);
      await reports.show();
      const name = await reports.chart().getAttribute('aria-label');
      const total = await reports.figure('Time tracked').locator('.dwv-figure__value').textContent();
      assert.equal(name, `Time tracked each day, ${total} in total`);

      const columns = reports.chart().locator('.dwv-chart__column');
      const tooltip = page.locator('.dwv-chart__tooltip');
      await columns.nth(0).hover();
      await tooltip.waitFor();
      assert.match(await tooltip.textContent(), /^Monday, Dec 7\d+h( \d+m)?$/);
      assert.equal(await tooltip.locator('strong').textContent(), 'Monday, Dec 7');
      await reports.restPointer();
      await tooltip.waitFor({ state: 'detached' });
      await columns.nth(5).hover();
      await tooltip.filter({ hasText: 'Saturday, Dec 12No time tracked' }).waitFor();

      // The keyboard reaches the days with time only.
      await reports.restPointer();
      await page.getByRole('button', { name: 'Copy' }).focus();
      const focusable = await columns.evaluateAll((els) => els.map((el) => el.tabIndex));
      assert.deepEqual(focusable, [0, 0, 0, -1, -1, -1, -1]);
      await page.keyboard.press('Shift+Tab');
      await page.keyboard.press('Tab');
      await columns.nth(0).focus();
      await page.keyboard.press('Tab');
      assert.ok(await columns.nth(1).evaluate((el) => el === document.activeElement));
      await tooltip.filter({ hasText: /^Tuesday, Dec 8\d+h/ }).waitFor();
    },
  },
  {
    name: 'Copy puts the Markdown on the clipboard',
    async run({ page, context, base }) {
      await context.grantPermissions(['clipboard-read', 'clipboard-write']);
      const reports = new ReportsPage(page, base);
      await reports.show();
      await reports.button('Copy').click();
      const toast = reports.toasts().filter({ hasText: 'Report copied' });
      await toast.waitFor();
      assert.match(await toast.textContent(), /Paste it into an email or document\./);
      const text = await page.evaluate(() => navigator.clipboard.readText());
      const lines = text.split('\n');
      assert.equal(lines[0], '# Week of Dec 7 – 13, 2026');
      assert.match(lines[2], /^\*\*Done:\*\* 2 · \*\*Time tracked:\*\* \d+h( \d+m)? · \*\*Added:\*\* \d+$/);
      for (const section of ['## Time by project', '## Done', '## Estimates', '## Still open and overdue']) assert.ok(lines.includes(section), section);
    },
  },
  {
    name: 'a task in the report opens its sheet',
    async run({ page, base }) {
      const reports = new ReportsPage(page, base);
      await reports.show();
      const done = page.getByRole('region', { name: 'Done (2)' }).getByRole('button').first();
      await done.click();
      await page.getByRole('dialog', { name: 'Task' }).waitFor();
    },
  },
  {
    name: 'an empty plan: "None yet", no chart, and the empty done panel',
    async run({ page, base }) {
      const reports = new ReportsPage(page, base);
      await reports.show('?demo=new');
      assert.equal(await reports.figure('Busiest day').locator('.dwv-figure__value').textContent(), 'None yet');
      assert.equal(await reports.figure('Time tracked').locator('.dwv-figure__value').textContent(), '0m');
      await page.getByText('No time tracked in this week. Start a timer on a task and it shows up here.').waitFor();
      await page.getByText('Nothing tracked yet.').waitFor();
      await page.getByRole('heading', { name: 'Nothing finished yet' }).waitFor();
      await page.getByText('Tasks you mark done this week are listed here.').waitFor();
      assert.equal(await page.getByRole('region', { name: 'Still open and overdue' }).count(), 0);
    },
  },
  {
    name: 'outside the desktop app and the preview, the report cannot be built',
    async run({ page, base }) {
      await new ShellPage(page, base).open('');
      await new ShellPage(page, base).navButton('Reports').click();
      const toast = page.locator('.dwv-toast', { hasText: "Couldn't build the report" });
      await toast.waitFor();
      assert.match(await toast.textContent(), /This works in the Dayweaver desktop app\./);
      await page.getByRole('status', { name: 'Building the report' }).waitFor();
      assert.ok(await page.getByRole('button', { name: 'Copy' }).isDisabled());
    },
  },
  ...[
    [1280, ''],
    [1000, ' narrow'],
  ].map(([width, suffix]) => ({
    name: `screenshots of the Reports page in light and dark${suffix}`,
    viewport: { width, height: 900 },
    async run({ page, base, artefacts }) {
      const reports = new ReportsPage(page, base);
      await reports.show();
      await page.evaluate(() => localStorage.setItem('dwv-mode', 'light'));
      await page.reload();
      await reports.navButton('Reports').click();
      await reports.loaded();
      await reports.restPointer();
      await page.screenshot({ path: join(artefacts, `reports${suffix.replace(' ', '-')}-light.png`), fullPage: true });
      await page.getByRole('button', { name: 'Dark mode' }).click();
      await reports.restPointer();
      await page.waitForTimeout(250);
      await page.screenshot({ path: join(artefacts, `reports${suffix.replace(' ', '-')}-dark.png`), fullPage: true });
    },
  })),
  {
    name: 'Estimates: the done tasks planned against what they took, and the furthest off open their sheets',
    async run({ page, base }) {
      const reports = new ReportsPage(page, base);
      await reports.show();
      const panel = page.getByRole('region', { name: 'Estimates' });
      // The two tasks done today were planned at 5 and 10 minutes.
      assert.match(await panel.locator('.dwv-reports__estimate-total').textContent(), /^Estimated 15m, took \d+(h \d+m|h|m): (\d+ % (over|under)|on the estimate)$/);
      const furthest = panel.getByRole('button');
      assert.equal(await furthest.count(), 2);
      await furthest.first().click();
      await page.getByRole('dialog', { name: 'Task' }).waitFor();
    },
  },
  {
    name: '"Save as CSV" saves the period\'s entries, as the plan writes them, where the save dialog says',
    async run({ page, base }) {
      await installFakeBridge(page, { count: 0, report: longWeek() });
      const reports = new ReportsPage(page, base);
      await reports.show('');
      await page.evaluate(() => (window.__bridge.savePath = '/home/sam/Time entries.csv'));
      await reports.button('Save as CSV').click();
      await reports.toasts().filter({ hasText: 'Time entries saved' }).waitFor();
      const [dialog] = await sentCommands(page, 'dialog_save');
      assert.equal(dialog.defaultPath, 'Time entries 2026-12-07.csv');
      const [asked] = await sentCommands(page, 'plan_report_csv');
      assert.deepEqual(asked, { from: dec(7), to: dec(14) });
      assert.deepEqual(await sentCommands(page, 'save_text_file'), [{ path: '/home/sam/Time entries.csv', contents: 'date,start,end,minutes,task,project,status\r\n' }]);
    },
  },
];
