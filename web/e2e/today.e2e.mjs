import assert from 'node:assert/strict';
import { join } from 'node:path';
import { ShellPage } from './shellPage.mjs';

const todayList = (page) => page.getByRole('region', { name: 'Today' });
const summary = (page) => page.locator('.dwv-today__summary');

export const tests = [
  {
    name: 'quick add puts the text on today, keeps nothing in the field and updates the summary',
    async run({ page, base }) {
      const shell = new ShellPage(page, base);
      await shell.open('?demo=new');
      assert.equal(await summary(page).textContent(), 'Nothing planned yet');
      await page.getByRole('heading', { name: 'A clear day' }).waitFor();
      const add = page.getByRole('button', { name: 'Add', exact: true });
      assert.equal(await add.isDisabled(), true);
      await page.getByRole('textbox', { name: 'New task' }).fill('   ');
      assert.equal(await add.isDisabled(), true);
      await shell.addTask('  Call the printer  ');
      await todayList(page).getByRole('button', { name: 'Call the printer', exact: true }).waitFor();
      assert.equal(await page.getByRole('textbox', { name: 'New task' }).inputValue(), '');
      assert.equal(await summary(page).textContent(), '1 task left');
      assert.equal(await page.getByRole('progressbar', { name: 'Done today' }).getAttribute('aria-valuemax'), '1');
    },
  },
  {
    name: 'completing a task shows Done with Undo, which puts it back',
    async run({ page, base }) {
      const shell = new ShellPage(page, base);
      await shell.open('?demo');
      const title = 'Reply to the venue about the workshop date';
      await todayList(page).getByRole('button', { name: `Mark “${title}” done`, exact: true }).click();
      const toast = shell.toasts().filter({ hasText: 'Done' });
      await toast.getByText(title).waitFor();
      await page.waitForFunction((t) => ![...document.querySelectorAll('[aria-label="Today"] .dwv-row__title')].some((el) => el.textContent === t), title);
      const fold = page.getByRole('button', { name: /^Done today/ });
      assert.match(await fold.textContent(), /Done today\s*3/);
      await fold.click();
      assert.equal(await page.getByRole('button', { name: `Mark “${title}” not done` }).getAttribute('aria-pressed'), 'true');
      await toast.getByRole('button', { name: 'Undo' }).click();
      await todayList(page).getByRole('button', { name: `Mark “${title}” done`, exact: true }).waitFor();
      assert.match(await fold.textContent(), /Done today\s*2/);
    },
  },
  {
    name: 'a backlog task due yesterday is in the list, the notice and the badge',
    async run({ page, base }) {
      const shell = new ShellPage(page, base);
      await shell.open('?demo');
      const title = 'Send the signed lease renewal';
      const row = todayList(page).locator('.dwv-row', { hasText: title });
      assert.match(await row.locator('.dwv-meta').textContent(), /Overdue · Yesterday/);
      assert.equal(await shell.navButton('Today').textContent(), 'Today 4');
      const notice = page.getByRole('button', { name: `${title} is overdue` });
      await notice.click();
      const sheet = page.getByRole('dialog', { name: 'Task' });
      assert.equal(await sheet.getByRole('textbox', { name: 'Title' }).inputValue(), title);
    },
  },
  {
    name: 'a running task is a ticking focus card, not a row, until it is paused',
    async run({ page, base }) {
      const shell = new ShellPage(page, base);
      await shell.open('?demo');
      const title = 'Review the quarterly budget';
      const card = page.getByRole('article', { name: `Working on ${title}` });
      const clock = card.locator('.dwv-focus__time');
      const first = await clock.textContent();
      assert.match(first, /^(\d+:)?\d+:\d\d$/);
      await page.waitForFunction((t) => document.querySelector('.dwv-focus__time')?.textContent !== t, first, { timeout: 2500 });
      assert.match(await card.textContent(), /of 1h 30m/);
      assert.equal(await todayList(page).getByText(title).count(), 0);
      await card.getByRole('button', { name: 'Pause' }).click();
      await todayList(page).getByRole('button', { name: `Mark “${title}” done`, exact: true }).waitFor();
      assert.equal(await card.count(), 0);
      await todayList(page).getByRole('button', { name: 'Start timer' }).first().waitFor({ state: 'attached' });
    },
  },
  {
    name: 'a task done while its timer runs stops the timer, and Undo puts it back as it was, running since it started',
    async run({ page, base }) {
      await page.clock.install({ time: new Date(2026, 2, 10, 9, 0) });
      const shell = new ShellPage(page, base);
      await shell.open('?demo=new');
      await shell.addTask('Write the brief');
      const row = todayList(page).locator('.dwv-row', { hasText: 'Write the brief' });
      await row.hover();
      await row.getByRole('button', { name: 'Start timer' }).click();
      const card = page.getByRole('article', { name: 'Working on Write the brief' });
      await card.waitFor();
      await page.clock.fastForward('03:00');
      await card.getByRole('button', { name: 'Done' }).click();
      await card.waitFor({ state: 'detached' });
      await shell.sidebar().getByText('On this computer').waitFor();
      await summary(page).getByText('All done · 1 done · 3m tracked').waitFor();

      await shell.toasts().filter({ hasText: 'Done' }).getByRole('button', { name: 'Undo' }).click();
      // No run was cut out of its time: the clock goes on from when it was started.
      await card.waitFor();
      await page.clock.fastForward('05:00');
      await summary(page).getByText('1 task left · 8m tracked').waitFor();
      assert.equal(await shell.sidebar().getByText('On this computer').count(), 0);
    },
  },
  {
    name: 'today’s tracked time keeps a paused run and starts again at midnight',
    async run({ page, base }) {
      await page.clock.install({ time: new Date(2026, 2, 10, 23, 50) });
      const shell = new ShellPage(page, base);
      await shell.open('?demo=new');
      await shell.addTask('Night work');
      const row = todayList(page).locator('.dwv-row', { hasText: 'Night work' });
      await row.hover();
      await row.getByRole('button', { name: 'Start timer' }).click();
      const card = page.getByRole('article', { name: 'Working on Night work' });
      // The clock moves on only once the timer runs, or the run would start after the five minutes.
      await card.waitFor();
      await page.clock.fastForward('05:00');
      await summary(page).getByText('1 task left · 5m tracked').waitFor();
      await card.getByRole('button', { name: 'Pause' }).click();
      await card.waitFor({ state: 'detached' });
      await page.clock.fastForward('00:30');
      assert.equal(await summary(page).textContent(), '1 task left · 5m tracked');

      // 00:05 the next day: the run belonged to yesterday.
      await page.clock.fastForward('10:00');
      await summary(page).getByText('1 task left', { exact: true }).waitFor();
      await row.hover();
      await row.getByRole('button', { name: 'Start timer' }).click();
      await card.waitFor();
      await page.clock.fastForward('02:00');
      await summary(page).getByText('1 task left · 2m tracked').waitFor();
    },
  },
  {
    name: 'two running timers show in the sidebar as a list that opens each task',
    async run({ page, base }) {
      const shell = new ShellPage(page, base);
      await shell.open('?demo');
      const row = todayList(page).locator('.dwv-row', { hasText: 'Reply to the venue about the workshop date' });
      await row.hover();
      await row.getByRole('button', { name: 'Start timer' }).click();
      const button = shell.sidebar().getByRole('button', { name: /^2 timers running/ });
      await button.click();
      const list = page.getByRole('list', { name: 'Running timers' });
      const items = list.getByRole('button');
      assert.equal(await items.count(), 2);
      assert.match(await items.nth(0).textContent(), /^Review the quarterly budget \d+:\d\d:\d\d so far$/);
      assert.match(await items.nth(1).textContent(), /^Reply to the venue about the workshop date \d+:\d\d so far$/);
      await items.nth(1).click();
      const sheet = page.getByRole('dialog', { name: 'Task' });
      assert.equal(await sheet.getByRole('textbox', { name: 'Title' }).inputValue(), 'Reply to the venue about the workshop date');
      assert.equal(await list.count(), 0);
    },
  },
  {
    name: 'screenshots of Today in light and dark, wide and narrow',
    viewport: { width: 1280, height: 1100 },
    async run({ page, base, artefacts }) {
      const shell = new ShellPage(page, base);
      await shell.open('?demo');
      await page.getByRole('button', { name: /^Done today/ }).click();
      await page.getByRole('button', { name: /^Later this week/ }).click();
      for (const mode of ['light', 'dark']) {
        await page.evaluate((m) => (document.documentElement.dataset.mode = m), mode);
        await page.mouse.move(1270, 1090);
        await page.waitForTimeout(300);
        await page.screenshot({ path: join(artefacts, `today-${mode}.png`) });
      }
      await page.setViewportSize({ width: 600, height: 900 });
      await page.waitForTimeout(300);
      await page.screenshot({ path: join(artefacts, 'today-narrow-dark.png') });
    },
  },
];
