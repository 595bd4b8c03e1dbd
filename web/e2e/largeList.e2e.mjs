// Figures with 2,000 tasks in the list, answered at once by the stand-in bridge so that only the
// page's own drawing is timed. They are printed, not asserted: a loaded machine must not fail the
// suite. The desktop app's figures (bridge answers included) come from the desktop tests.
import assert from 'node:assert/strict';
import { installFakeBridge } from './fakeBridge.mjs';
import { ShellPage } from './shellPage.mjs';

const COUNT = 2000;
const RUNS = 5;

/** Runs in the page: `act`, then frames until `done` holds; answers the milliseconds in between. */
function installTimer() {
  window.__timed = async (act, done) => {
    const start = performance.now();
    act();
    while (!done()) await new Promise((resolve) => requestAnimationFrame(resolve));
    // The frame that shows the result.
    await new Promise((resolve) => requestAnimationFrame(resolve));
    return performance.now() - start;
  };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const shown = (values) => `median ${Math.round(median(values))} ms of ${values.map(Math.round).join(', ')}`;

function switchTo(page, label, ready) {
  return page.evaluate(
    ([l, r]) =>
      window.__timed(
        () => [...document.querySelectorAll('nav[aria-label=Pages] button')].find((b) => b.textContent.startsWith(l)).click(),
        () => document.querySelector('.dwv-topbar__title').textContent === l && document.querySelector(r) !== null,
      ),
    [label, ready],
  );
}

export const tests = [
  {
    name: 'with 2,000 tasks: switching pages, opening the sheet and a drop on the board',
    async run({ page, base }) {
      await installFakeBridge(page, { count: COUNT });
      await page.addInitScript(installTimer);
      const shell = new ShellPage(page, base);
      await shell.open('');
      await page.locator('.dwv-row').first().waitFor();
      // Load both page modules and the sheet's once, so the runs time drawing only.
      await shell.navButton('Board').click();
      await page.locator('.dwv-card').first().waitFor();
      await page.locator('.dwv-card').nth(3).click();
      await page.getByRole('dialog', { name: 'Task' }).waitFor();
      await page.keyboard.press('Escape');
      await page.getByRole('dialog', { name: 'Task' }).waitFor({ state: 'detached' });

      const board = [];
      const today = [];
      for (let i = 0; i < RUNS; i++) {
        today.push(await switchTo(page, 'Today', '.dwv-row'));
        board.push(await switchTo(page, 'Board', '.dwv-card'));
      }
      const nodes = await page.evaluate(() => document.querySelectorAll('*').length);

      const sheet = [];
      for (let i = 0; i < RUNS; i++) {
        sheet.push(
          await page.evaluate(() =>
            window.__timed(
              () => document.querySelectorAll('.dwv-column[data-status=todo] .dwv-card')[1].click(),
              () => document.querySelector('.dwv-sheet .dwv-typed input') !== null,
            ),
          ),
        );
        await page.keyboard.press('Escape');
        await page.getByRole('dialog', { name: 'Task' }).waitFor({ state: 'detached' });
      }

      const drops = [];
      for (let i = 0; i < RUNS; i++) {
        drops.push(
          await page.evaluate(() => {
            const todo = document.querySelector('.dwv-column[data-status=todo]');
            const card = todo.querySelector('.dwv-card');
            const id = card.dataset.taskId;
            const column = document.querySelector('.dwv-column[data-status=waiting]');
            const waiting = Number(column.querySelector('.dwv-column__count').textContent);
            const data = new DataTransfer();
            const fire = (el, type) => el.dispatchEvent(new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true }));
            return window.__timed(
              () => {
                fire(card, 'dragstart');
                fire(column, 'dragenter');
                fire(column, 'dragover');
                fire(column, 'drop');
                fire(card, 'dragend');
              },
              // The card may land outside the drawn part of its new column: it has left To do, and
              // Waiting counts one more.
              () => !todo.querySelector(`.dwv-card[data-task-id='${id}']`) && column.querySelector('.dwv-column__count').textContent === String(waiting + 1),
            );
          }),
        );
      }
      console.log(`  ${COUNT} tasks: switch to Today ${shown(today)}; to Board ${shown(board)} (${nodes} elements on the Board)`);
      console.log(`  ${COUNT} tasks: open the sheet ${shown(sheet)}; a drop shown moved ${shown(drops)}`);
      assert.equal(await page.locator('.dwv-topbar__title').textContent(), 'Board');
    },
  },
  {
    name: 'with 2,000 tasks: a long column draws what is near the view, follows the scroll and Tab, and brings a card moved by keyboard into view',
    async run({ page, base }) {
      await installFakeBridge(page, { count: COUNT });
      const shell = new ShellPage(page, base);
      await shell.open('');
      await shell.navButton('Board').click();
      const todo = page.locator('.dwv-column[data-status=todo]');
      await todo.locator('.dwv-card').first().waitFor();
      const drawn = () => todo.locator('.dwv-card').count();
      assert.equal(await todo.locator('.dwv-column__count').textContent(), '799');
      assert.ok((await drawn()) < 100, `${await drawn()} cards drawn of 799`);

      // Scrolled to the end, the column's last card is drawn at its foot. Cards measured as they
      // are drawn change the page's height, so the scroll follows the end as a user's would.
      await page.waitForFunction(() => {
        window.scrollTo(0, document.documentElement.scrollHeight);
        const list = document.querySelector('.dwv-column[data-status=todo] .dwv-column__list');
        const last = list.lastElementChild.getBoundingClientRect();
        return Math.abs(list.getBoundingClientRect().bottom - last.bottom) < 1 && last.bottom <= window.innerHeight;
      });
      const lastIds = await page.evaluate(() => [...document.querySelectorAll('.dwv-column[data-status=todo] .dwv-card')].slice(-1)[0].dataset.taskId);
      assert.ok(Number(lastIds) > 0);

      // Tab goes on from the last card drawn to the next one in the column.
      await page.evaluate(() => window.scrollTo(0, 0));
      await page.waitForFunction(() => document.querySelector('.dwv-column[data-status=todo] .dwv-column__list').style.paddingTop === '0px');
      const ids = await page.evaluate(() => [...document.querySelectorAll('.dwv-column[data-status=todo] .dwv-card')].map((c) => c.dataset.taskId));
      await todo.locator(`.dwv-card[data-task-id="${ids.at(-1)}"] [data-opens-task]`).focus();
      await page.keyboard.press('Tab');
      await page.keyboard.press('Tab');
      const next = await page.evaluate(() => document.activeElement.closest('.dwv-card')?.dataset.taskId);
      assert.ok(next && !ids.includes(next), `focus on ${next}`);

      // In progress holds normal-priority tasks, Waiting high ones: a moved card sorts last there,
      // far below the view.
      await page.evaluate(() => window.scrollTo(0, 0));
      const moving = page.locator('.dwv-column[data-status=in_progress] .dwv-card').first();
      const id = await moving.getAttribute('data-task-id');
      const title = await moving.locator('[data-opens-task]').textContent();
      await moving.locator('[data-opens-task]').focus();
      await page.keyboard.press('Alt+ArrowRight');
      await page.waitForFunction((i) => document.activeElement?.closest('.dwv-column')?.dataset.status === 'waiting' && document.activeElement.closest('.dwv-card').dataset.taskId === i, id);
      const box = await page.locator(`.dwv-card[data-task-id="${id}"]`).boundingBox();
      assert.ok(box.y >= 0 && box.y + box.height <= 800, `the moved card at ${box.y}`);
      assert.ok(await page.evaluate(() => window.scrollY) > 2000);
      await page.getByRole('status').filter({ hasText: `Moved “${title}” to Waiting.` }).waitFor();
    },
  },
  {
    name: 'with 2,000 tasks: a long fold on Today draws its rows when the fold above it closes and moves it into view',
    async run({ page, base }) {
      await installFakeBridge(page, { count: COUNT });
      await new ShellPage(page, base).open('');
      const done = page.getByRole('button', { name: /^Done today/ });
      await done.click();
      await page.getByRole('button', { name: /^Later this week/ }).click();
      const later = page.locator('.dwv-fold').filter({ has: page.getByRole('button', { name: /^Later this week/ }) });
      await later.locator('.dwv-row').first().waitFor({ state: 'attached' });
      // At the head of Done today, Later this week lies hundreds of rows further down.
      await done.evaluate((el) => el.scrollIntoView({ block: 'start', behavior: 'instant' }));
      await page.waitForTimeout(300);
      // Clicked where it stands: a pointer click would scroll it out from under the top bar first.
      await done.evaluate((el) => el.click());
      await page.waitForFunction(() => {
        const folds = [...document.querySelectorAll('.dwv-fold')];
        const row = folds.at(-1).querySelector('.dwv-row');
        return row && row.getBoundingClientRect().top < window.innerHeight;
      });
    },
  },
];
