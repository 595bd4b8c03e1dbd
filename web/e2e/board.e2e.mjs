import assert from 'node:assert/strict';
import { join } from 'node:path';
import { installFakeBridge, sentCommands } from './fakeBridge.mjs';
import { ShellPage } from './shellPage.mjs';

const column = (page, label) => page.getByRole('region', { name: label, exact: true });
const card = (page, title) => page.locator('.dwv-card', { has: page.getByText(title, { exact: true }) });
const chipTexts = (page, group) => page.getByRole('group', { name: group }).getByRole('button').allTextContents();
const counts = (page) =>
  Promise.all(['To do', 'In progress', 'Waiting', 'Done'].map(async (label) => (await column(page, label).locator('.dwv-column__count').textContent()).trim()));

async function openBoard(page, base, query = '?demo') {
  const shell = new ShellPage(page, base);
  await shell.open(query);
  await shell.navButton('Board').click();
  await column(page, 'To do').waitFor();
  return shell;
}

export const tests = [
  {
    name: 'bucket chips count all projects while a project filters the columns',
    async run({ page, base }) {
      await openBoard(page, base);
      assert.deepEqual(await chipTexts(page, 'When'), ['Everything 10', 'Today 3', 'This week 3', 'Next week 2', 'Backlog 2']);
      assert.deepEqual(await counts(page), ['8', '1', '1', '2']);
      const workshop = page.getByRole('group', { name: 'Project' }).getByRole('button', { name: 'Workshop' });
      await workshop.click();
      assert.equal(await workshop.getAttribute('aria-pressed'), 'true');
      assert.deepEqual(await counts(page), ['1', '0', '1', '0']);
      assert.deepEqual(await chipTexts(page, 'When'), ['Everything 10', 'Today 3', 'This week 3', 'Next week 2', 'Backlog 2']);
      assert.equal(await column(page, 'In progress').getByText('Drag tasks here').count(), 1);
      await page.getByRole('button', { name: 'This week 3' }).click();
      assert.deepEqual(await counts(page), ['0', '0', '1', '0']);
      // The add field takes the chosen bucket and project.
      const add = page.getByRole('textbox', { name: 'Add a task' });
      await add.fill('Print the handouts');
      await add.press('Enter');
      await card(page, 'Print the handouts').waitFor();
      assert.equal(await add.inputValue(), '');
      assert.match(await card(page, 'Print the handouts').textContent(), /Workshop.*This week/);
      // A second click on the chosen project goes back to all of them; Everything adds to today.
      await workshop.click();
      assert.equal(await page.getByRole('button', { name: 'All projects' }).getAttribute('aria-pressed'), 'true');
      await page.getByRole('button', { name: /^Everything/ }).click();
      await add.fill('Water the office plants');
      await add.press('Enter');
      assert.match(await card(page, 'Water the office plants').textContent(), /Today$/);
    },
  },
  {
    name: 'dragging from To do to Done completes without the Done toast, and a column lights up while over it',
    async run({ page, base }) {
      const shell = await openBoard(page, base);
      const title = 'Reply to the venue about the workshop date';
      const from = card(page, title);
      const done = column(page, 'Done');
      await from.hover();
      await page.mouse.down();
      const box = await done.boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + 60, { steps: 8 });
      await page.waitForFunction(() => document.querySelector('[data-status="done"]').classList.contains('dwv-column--over'));
      assert.equal(await page.locator('.dwv-column--over').count(), 1);
      await page.mouse.up();
      await done.getByText(title).waitFor();
      assert.equal(await page.locator('.dwv-column--over').count(), 0);
      assert.match(await done.locator('.dwv-card').first().textContent(), new RegExp(title));
      await page.waitForTimeout(300);
      assert.equal(await shell.toasts().count(), 0);
    },
  },
  {
    name: 'a drop on the same column or of an unknown id sends nothing; a failed move leaves the card',
    async run({ page, base }) {
      await installFakeBridge(page, { count: 12 });
      const shell = await openBoard(page, base, '');
      const running = card(page, 'Task number 1');
      await running.dragTo(column(page, 'In progress'));
      const drop = (text, status) =>
        page.evaluate(
          ([t, s]) => {
            const data = new DataTransfer();
            data.setData('text/plain', t);
            document.querySelector(`[data-status="${s}"]`).dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
          },
          [text, status],
        );
      await drop('9999', 'done');
      await drop('not a task', 'done');
      await page.waitForTimeout(200);
      assert.deepEqual(await sentCommands(page, 'plan_update_task'), []);
      await page.evaluate(() => (window.__bridge.failUpdates = true));
      await running.dragTo(column(page, 'Waiting'));
      await shell.toasts().filter({ hasText: "Couldn't save the change" }).getByText('database is locked').waitFor();
      assert.equal(await column(page, 'In progress').getByText('Task number 1', { exact: true }).count(), 1);
      assert.deepEqual(await sentCommands(page, 'plan_update_task'), [{ id: 1, patch: { status: 'waiting' } }]);
    },
  },
  {
    name: 'a focused card moves with Alt and the arrow keys, announced, and keeps the focus',
    async run({ page, base }) {
      await openBoard(page, base);
      const title = 'Plan the next sprint goals';
      await card(page, title).focus();
      await page.keyboard.press('Alt+ArrowRight');
      await column(page, 'In progress').getByText(title).waitFor();
      await page.getByRole('status').filter({ hasText: `Moved “${title}” to In progress.` }).waitFor();
      await page.waitForFunction((t) => document.activeElement?.getAttribute('aria-label') === t, title);
      await page.keyboard.press('Alt+ArrowLeft');
      await column(page, 'To do').getByText(title).waitFor();
      await page.getByRole('status').filter({ hasText: `Moved “${title}” to To do.` }).waitFor();
      await page.keyboard.press('Alt+ArrowLeft');
      await page.waitForTimeout(200);
      assert.equal(await column(page, 'To do').getByText(title).count(), 1);
      await page.keyboard.press('Enter');
      await page.getByRole('dialog', { name: 'Task' }).waitFor();
    },
  },
  {
    name: 'screenshots of the Board in light and dark',
    viewport: { width: 1400, height: 900 },
    async run({ page, base, artefacts }) {
      await openBoard(page, base);
      for (const mode of ['light', 'dark']) {
        await page.evaluate((m) => (document.documentElement.dataset.mode = m), mode);
        await page.mouse.move(1390, 890);
        await page.waitForTimeout(300);
        await page.screenshot({ path: join(artefacts, `board-${mode}.png`) });
      }
    },
  },
];
