// Accessibility of every page in both looks, checked with axe-core, and the skip link.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { ShellPage } from './shellPage.mjs';

const AXE = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

// The pages in sidebar order, each with what opens the parts of it that are folded away at first.
const PAGES = [
  {
    label: 'Today',
    async unfold(page) {
      for (const fold of [/^Done today/, /^Later this week/]) await page.getByRole('button', { name: fold }).click();
      await page.locator('.dwv-row--compact').first().waitFor();
    },
  },
  { label: 'Board', ready: (page) => page.locator('.dwv-card').first().waitFor() },
  { label: 'Routines', ready: (page) => page.locator('.dwv-routine').first().waitFor() },
  { label: 'Reports', ready: (page) => page.locator('.dwv-figure').first().waitFor() },
  {
    label: 'Notes',
    ready: (page) => page.getByRole('region', { name: 'Activity' }).waitFor(),
    // A change undone, so History shows a run, an undone entry and the rows it changed.
    async unfold(page) {
      await page.getByRole('button', { name: 'Make it a task for today' }).first().click();
      const toast = page.locator('.dwv-toast', { hasText: 'Added to today' });
      await toast.getByRole('button', { name: 'Undo' }).click();
      const history = page.getByRole('region', { name: 'History' });
      await history.getByRole('button', { name: /^You · 2 changes/ }).click();
      await history.getByRole('button', { name: /^Added “/ }).click();
      await history.locator('.dwv-history__lines').waitFor();
      await page.locator('.dwv-toast').first().waitFor({ state: 'detached', timeout: 8000 });
    },
  },
  { label: 'Settings', ready: (page) => page.getByRole('heading', { name: 'Appearance' }).waitFor() },
];

// The two sheets the frame hosts over every page: a task whose timer runs, and the assistant.
const SHEETS = [
  {
    label: 'the task sheet',
    async open(page) {
      await page.getByRole('button', { name: 'Review the quarterly budget', exact: true }).click();
      await page.getByRole('dialog', { name: 'Task' }).getByRole('region', { name: 'Timer' }).waitFor();
    },
  },
  {
    label: 'the assistant sheet',
    async open(page) {
      await page.getByRole('button', { name: 'Ask AI' }).click();
      await page.getByRole('dialog', { name: 'Dayweaver AI' }).waitFor();
    },
  },
];

/** Runs axe over the whole document; answers one line per violation with the nodes it names. */
async function violations(page) {
  const found = await page.evaluate(async () => {
    // Label-in-name is off by default; a row whose name is not its visible text fails it.
    const result = await window.axe.run(document, { rules: { 'label-content-name-mismatch': { enabled: true } } });
    return result.violations.map((v) => `${v.id} (${v.nodes.length}): ${v.nodes.slice(0, 3).map((n) => n.failureSummary.split('\n').slice(1, 2).join('') + ' @ ' + n.target.join(' ')).join(' | ')}`);
  });
  return found;
}

export const tests = [
  ...[...PAGES, ...SHEETS].map(({ label, ready, unfold, open }) => ({
    name: `axe finds nothing on ${label}, light or dark`,
    async run({ page, base }) {
      const shell = new ShellPage(page, base);
      await shell.open();
      await page.addScriptTag({ path: AXE });
      if (open) {
        await open(page);
      } else {
        await shell.navButton(label).click();
        await shell.waitForTitle(label);
        await ready?.(page);
        await unfold?.(page);
        await shell.restPointer();
      }
      const found = [];
      for (const mode of ['light', 'dark']) {
        await page.evaluate((m) => (document.documentElement.dataset.mode = m), mode);
        // Colours change over a short transition; axe must see the settled ones.
        await page.waitForFunction(() => !document.getAnimations().some((a) => a instanceof CSSTransition && a.playState === 'running'));
        for (const line of await violations(page)) found.push(`${mode}: ${line}`);
      }
      assert.deepEqual(found, []);
    },
  })),
  {
    name: 'the first Tab reaches a skip link that moves the focus to the page',
    async run({ page, base }) {
      await new ShellPage(page, base).open();
      const skip = page.getByRole('link', { name: 'Skip to content' });
      const outOfSight = () => skip.evaluate((el) => el.getBoundingClientRect().bottom <= 0);
      assert.equal(await outOfSight(), true);
      await page.keyboard.press('Tab');
      assert.equal(await skip.evaluate((el) => el === document.activeElement), true);
      // Focused, it shows over the top bar.
      const box = await skip.boundingBox();
      assert.ok(box && box.y >= 0 && box.x >= 0, `skip link not in view: ${JSON.stringify(box)}`);
      await page.keyboard.press('Enter');
      assert.equal(await page.evaluate(() => document.activeElement?.tagName), 'MAIN');
      // The next Tab goes on inside the page, past the sidebar and the top bar.
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement?.closest('main') != null), true);
      assert.equal(await outOfSight(), true);
    },
  },
];
