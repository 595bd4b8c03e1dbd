import assert from 'node:assert/strict';
import { join } from 'node:path';
import { installFakeBridge, sentCommands } from './fakeBridge.mjs';
import { ShellPage } from './shellPage.mjs';

const column = (page, label) => page.getByRole('region', { name: label, exact: true });
const card = (page, title) => page.locator('.dwv-card', { has: page.getByText(title, { exact: true }) });
const openButton = (page, title) => page.getByRole('button', { name: title, exact: true });
const STATUS_KEYS = { 'To do': 'todo', 'In progress': 'in_progress', Waiting: 'waiting', Done: 'done' };

/** Waits until `fn` (run in the page) is true, asking from the test's side: the page's clock may be stopped. */
async function until(page, fn, arg) {
  for (let i = 0; i < 100; i++) {
    if (await page.evaluate(fn, arg)) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`never true: ${fn}`);
}
const chipTexts = (page, group) => page.getByRole('group', { name: group }).getByRole('button').allTextContents();
const counts = (page) =>
  Promise.all(['To do', 'In progress', 'Waiting', 'Done'].map(async (label) => (await column(page, label).locator('.dwv-column__count').textContent()).trim()));

async function openBoard(page, base, query = '?demo') {
  const shell = new ShellPage(page, base);
  if (page.viewportSize().width <= 860) {
    // A narrow window keeps its pages in a drawer.
    await page.goto(`${base}/${query}`);
    await page.getByRole('button', { name: 'Open menu' }).click();
  } else {
    await shell.open(query);
  }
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
      // Under Everything the buckets come first: today's tasks above later ones, however urgent.
      const order = ['Today', 'This week', 'Next week', 'Backlog'];
      const buckets = await column(page, 'To do').locator('.dwv-card__tag:first-child').allTextContents();
      assert.deepEqual(buckets, [...buckets].sort((a, b) => order.indexOf(a) - order.indexOf(b)));
      assert.ok(new Set(buckets).size >= 3, buckets.join(', '));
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
    name: 'dragging from To do to Done completes with a "Moved to Done" toast, not the Done one, and a column lights up while over it',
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
      await shell.toasts().filter({ hasText: 'Moved to Done' }).getByRole('button', { name: 'Undo' }).waitFor();
      await page.waitForTimeout(300);
      assert.equal(await shell.toasts().count(), 1);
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
      await openButton(page, title).focus();
      await page.keyboard.press('Alt+ArrowRight');
      await column(page, 'In progress').getByText(title).waitFor();
      await page.getByRole('status').filter({ hasText: `Moved “${title}” to In progress.` }).waitFor();
      await page.waitForFunction((t) => document.activeElement?.textContent === t && document.activeElement.closest('[data-status=in_progress]'), title);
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
    name: 'a run of keyboard moves reaches the plan once, where the card comes to rest',
    async run({ page, base }) {
      await page.clock.install({ time: new Date(2026, 11, 9, 9, 0) });
      await installFakeBridge(page, { count: 12 });
      await openBoard(page, base, '');
      await page.clock.pauseAt(new Date(2026, 11, 9, 9, 1));
      // Task number 2 is to do; on its way to Waiting it passes In progress, which would start its timer.
      const press = async (key, status) => {
        await page.keyboard.press(key);
        await column(page, status).getByText('Task number 2', { exact: true }).waitFor();
        // Lets the focus follow the card (a frame later), well within the pause.
        await page.clock.runFor(100);
        await until(page, (s) => document.activeElement?.closest('.dwv-column')?.dataset.status === s, STATUS_KEYS[status]);
      };
      await openButton(page, 'Task number 2').focus();
      await press('Alt+ArrowRight', 'In progress');
      await press('Alt+ArrowRight', 'Waiting');
      await page.clock.runFor(500);
      assert.deepEqual(await sentCommands(page, 'plan_update_task'), []);
      await page.clock.runFor(1000);
      await until(page, () => window.__bridge.calls.some((c) => c.command === 'plan_update_task'));
      assert.deepEqual(await sentCommands(page, 'plan_update_task'), [{ id: 2, patch: { status: 'waiting' } }]);
      assert.deepEqual(await sentCommands(page, 'plan_toggle_timer'), []);
      await page.clock.runFor(2000);
      assert.equal(await column(page, 'Waiting').getByText('Task number 2', { exact: true }).count(), 1);

      // Back where it started: nothing to tell the plan.
      await press('Alt+ArrowLeft', 'In progress');
      await press('Alt+ArrowRight', 'Waiting');
      await page.clock.runFor(2000);
      assert.equal((await sentCommands(page, 'plan_update_task')).length, 1);

      // The focus leaving the card ends the run at once.
      await press('Alt+ArrowRight', 'Done');
      // Back past the card's own check button, which is still the card.
      await page.keyboard.press('Shift+Tab');
      assert.deepEqual((await sentCommands(page, 'plan_update_task')).length, 1);
      await page.keyboard.press('Shift+Tab');
      await until(page, () => window.__bridge.calls.filter((c) => c.command === 'plan_update_task').length === 2);
      assert.deepEqual((await sentCommands(page, 'plan_update_task'))[1], { id: 2, patch: { status: 'done' } });
    },
  },
  {
    name: 'a run that fails to reach the plan puts the card back',
    async run({ page, base }) {
      await page.clock.install({ time: new Date(2026, 11, 9, 9, 0) });
      await installFakeBridge(page, { count: 12 });
      const shell = await openBoard(page, base, '');
      await page.clock.pauseAt(new Date(2026, 11, 9, 9, 1));
      await page.evaluate(() => (window.__bridge.failUpdates = true));
      await openButton(page, 'Task number 2').focus();
      await page.keyboard.press('Alt+ArrowRight');
      await column(page, 'In progress').getByText('Task number 2', { exact: true }).waitFor();
      await page.clock.runFor(2000);
      await shell.toasts().filter({ hasText: "Couldn't save the change" }).waitFor();
      await column(page, 'To do').getByText('Task number 2', { exact: true }).waitFor();
    },
  },
  ...[
    [1200, 820, 'the default window'],
    [1280, 800, 'a 1280 px window'],
    [861, 820, 'the narrowest window with the sidebar'],
    [860, 820, 'the narrowest window'],
  ].map(([width, height, what]) => ({
    name: `the four columns fit ${what}, light and dark`,
    viewport: { width, height },
    async run({ page, base, artefacts }) {
      await openBoard(page, base);
      const content = await page.locator('.dwv-content').boundingBox();
      const right = content.x + content.width - 28;
      for (const label of ['To do', 'In progress', 'Waiting', 'Done']) {
        const box = await column(page, label).boundingBox();
        assert.ok(box.x + box.width <= right + 0.5, `${label} ends at ${box.x + box.width}, the content at ${right}`);
      }
      assert.equal(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), true);
      // No card's text runs out of its card.
      const over = await page.locator('.dwv-card *').evaluateAll((els) =>
        els.filter((el) => el.getBoundingClientRect().right > el.closest('.dwv-card').getBoundingClientRect().right + 0.5).map((el) => el.textContent),
      );
      assert.deepEqual(over, []);
      for (const mode of ['light', 'dark']) {
        await page.evaluate((m) => (document.documentElement.dataset.mode = m), mode);
        await page.mouse.move(width - 4, height - 4);
        await page.waitForTimeout(300);
        await page.screenshot({ path: join(artefacts, `board-${width}-${mode}.png`) });
      }
    },
  })),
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
