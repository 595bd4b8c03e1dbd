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
