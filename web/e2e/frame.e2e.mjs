// The frame's behaviour that pages rely on: the look before the first drawing, sheets and focus,
// toasts, fonts, and how much the frame redraws.
import assert from 'node:assert/strict';
import { readdirSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { installColourProbe, ShellPage } from './shellPage.mjs';

const dist = resolve(import.meta.dirname, '../../dist');

/**
 * Runs in the page before React loads: a stand-in for the React developer tools' hook that counts,
 * for every commit, the components already on the page (when `__startCounting` was called) that ran
 * their function again, and apart from them the new ones (mounted, and their first settling). A
 * subtree React skipped keeps the same fiber objects as the commit before, so it is not counted.
 */
function installRenderCounter() {
  const COMPONENT_TAGS = new Set([0, 1, 11, 14, 15]); // function, class, forwardRef, memo, simple memo
  const PERFORMED_WORK = 1;
  let previous = new WeakSet();
  let existing = null; // the components on the page when counting started
  let lastRoot = null;
  const walk = (fiber, visit) => {
    const stack = [fiber];
    while (stack.length) {
      const next = stack.pop();
      visit(next);
      if (next.sibling) stack.push(next.sibling);
      if (next.child) stack.push(next.child);
    }
  };
  window.__commits = [];
  /** From now on, redraws count only for components already on the page; new ones count as mounted. */
  window.__startCounting = () => {
    existing = new WeakSet();
    walk(lastRoot.current, (fiber) => existing.add(fiber).add(fiber.alternate ?? fiber));
    window.__commits = [];
  };
  window.__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
    supportsFiber: true,
    isDisabled: false,
    renderers: new Map(),
    inject(renderer) {
      this.renderers.set(this.renderers.size + 1, renderer);
      return this.renderers.size;
    },
    checkDCE() {},
    onCommitFiberUnmount() {},
    onPostCommitFiberRoot() {},
    onCommitFiberRoot(_, root) {
      lastRoot = root;
      const seen = new WeakSet();
      let rendered = 0;
      let mounted = 0;
      walk(root.current, (fiber) => {
        seen.add(fiber);
        if (!COMPONENT_TAGS.has(fiber.tag) || previous.has(fiber)) return;
        const old = existing ? existing.has(fiber) || existing.has(fiber.alternate) : fiber.alternate !== null;
        if (!old) mounted++;
        else if (fiber.flags & PERFORMED_WORK) rendered++;
      });
      previous = seen;
      window.__commits.push({ at: performance.now(), rendered, mounted });
    },
  };
}

export const tests = [
  {
    name: 'a stored dark mode is on the page before anything is drawn',
    async run({ page, base }) {
      await page.addInitScript(() => {
        localStorage.setItem('dwv-mode', 'dark');
        localStorage.setItem('dwv-theme', 'amber');
        // The moment the boot screen is parsed, before any stylesheet-dependent drawing of it.
        new MutationObserver((_, observer) => {
          if (!document.getElementById('root')) return;
          window.__firstLook = { ...document.documentElement.dataset };
          observer.disconnect();
        }).observe(document, { childList: true, subtree: true });
      });
      await new ShellPage(page, base).open();
      assert.deepEqual(await page.evaluate(() => window.__firstLook), { theme: 'amber', mode: 'dark' });
    },
  },
  {
    name: 'Escape goes to a field that keeps it, then closes the sheet',
    async run({ page, base }) {
      const shell = new ShellPage(page, base);
      await shell.open();
      await page.getByRole('button', { name: 'Ask AI' }).click();
      const sheet = page.getByRole('dialog', { name: 'Dayweaver AI' });
      await sheet.waitFor();
      // A field with unsaved typing marks itself; the attribute is what keepsEscape() spreads.
      await page.evaluate(() => {
        const input = document.createElement('input');
        input.setAttribute('aria-label', 'Draft');
        input.setAttribute('data-keeps-escape', '');
        input.addEventListener('keydown', (e) => e.key === 'Escape' && input.removeAttribute('data-keeps-escape'));
        document.querySelector('.dwv-sheet__body').append(input);
        input.focus();
      });
      await page.keyboard.press('Escape');
      await page.waitForTimeout(200);
      assert.equal(await sheet.count(), 1, 'the first Escape closed the sheet');
      await page.keyboard.press('Escape');
      await sheet.waitFor({ state: 'detached' });
    },
  },
  {
    name: 'focus returns to the control that opened a sheet or the drawer',
    viewport: { width: 800, height: 700 },
    async run({ page, base }) {
      await page.goto(`${base}/?demo`);
      const ask = page.getByRole('button', { name: 'Ask AI' });
      await ask.click();
      await page.getByRole('dialog', { name: 'Dayweaver AI' }).waitFor();
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => document.activeElement?.textContent === 'Ask AI');
      await page.getByRole('button', { name: 'Open menu' }).click();
      await page.locator('.dwv-drawer').waitFor();
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'Open menu');
    },
  },
  {
    name: 'a swipe to the right closes a sheet',
    async run({ page, base }) {
      await new ShellPage(page, base).open();
      await page.getByRole('button', { name: 'Ask AI' }).click();
      const sheet = page.getByRole('dialog', { name: 'Dayweaver AI' });
      await sheet.waitFor();
      const swipe = (pointerType, dx) =>
        page.evaluate(
          ([type, distance]) => {
            const panel = document.querySelector('.dwv-sheet');
            const at = (x) => ({ pointerId: 7, pointerType: type, clientX: x, clientY: 300, bubbles: true });
            panel.dispatchEvent(new PointerEvent('pointerdown', at(900)));
            panel.dispatchEvent(new PointerEvent('pointerup', at(900 + distance)));
          },
          [pointerType, dx],
        );
      await swipe('mouse', 200);
      await swipe('touch', 40);
      await page.waitForTimeout(200);
      assert.equal(await sheet.count(), 1, 'a mouse drag or a short swipe closed the sheet');
      await swipe('touch', 200);
      await sheet.waitFor({ state: 'detached' });
    },
  },
  {
    name: 'the running-task status opens its task and names it in full',
    async run({ page, base }) {
      await new ShellPage(page, base).open();
      const status = page.locator('.dwv-status--running');
      await status.hover();
      await page.getByRole('tooltip', { name: 'Review the quarterly budget' }).waitFor();
      await status.click();
      const sheet = page.getByRole('dialog', { name: 'Task' });
      await sheet.getByRole('textbox', { name: 'Title' }).waitFor();
      assert.equal(await sheet.getByRole('textbox', { name: 'Title' }).inputValue(), 'Review the quarterly budget');
      const box = await sheet.boundingBox();
      assert.equal(Math.round(box.width), 500);
    },
  },
  {
    name: 'a toast that arrives while the window is away waits for it',
    async run({ page, base }) {
      // The page's timers run on Playwright's clock, which the test moves on.
      await page.clock.install();
      const shell = new ShellPage(page, base);
      await shell.open('');
      await page.evaluate(() => {
        window.__focused = false;
        document.hasFocus = () => window.__focused;
        window.dispatchEvent(new Event('blur'));
      });
      await shell.addTask('Buy stamps');
      const toast = shell.toasts().first();
      await toast.waitFor();
      await page.clock.runFor(6500); // longer than its 5 s timeout
      assert.equal(await shell.toasts().count(), 1, 'the toast closed while the window was away');
      await page.evaluate(() => {
        window.__focused = true;
        window.dispatchEvent(new Event('focus'));
      });
      // The toast's timer starts once the page has drawn the window's return.
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      await page.clock.runFor(5000);
      await toast.waitFor({ state: 'detached' });
    },
  },
  {
    name: 'a toast keeps its actions on a row of their own, side by side',
    async run({ page, base }) {
      const shell = new ShellPage(page, base);
      await shell.open('');
      await shell.addTask('Buy stamps'); // a real toast, so the stack and its styles are there
      await shell.toasts().first().waitFor();
      // The same markup as a toast with two actions ("Added to today", the task's title, "Undo", "Open").
      const box = await page.evaluate(() => {
        const toast = document.querySelector('.dwv-toast').cloneNode(true);
        toast.querySelector('.dwv-toast__title').textContent = 'Done';
        toast.querySelector('.dwv-toast__description').textContent = 'Send the signed lease renewal to the letting agent before Friday';
        const actions = document.createElement('div');
        actions.className = 'dwv-toast__actions';
        for (const label of ['Undo', 'Open']) {
          const button = document.createElement('button');
          button.className = 'dwv-button dwv-button--secondary dwv-button--sm';
          button.textContent = label;
          actions.append(button);
        }
        toast.querySelector('.dwv-toast__text').after(actions);
        const [action, open] = actions.children;
        document.querySelector('.dwv-toasts').append(toast);
        const rect = (el) => el.getBoundingClientRect();
        const text = rect(toast.querySelector('.dwv-toast__text'));
        const description = toast.querySelector('.dwv-toast__description');
        return {
          actionBelow: rect(action).top >= text.bottom,
          sideBySide: rect(open).left >= rect(action).right && rect(open).top === rect(action).top,
          lines: Math.round(rect(description).height / parseFloat(getComputedStyle(description).lineHeight)),
          textWidth: text.width,
          toastWidth: rect(toast).width,
        };
      });
      assert.ok(box.actionBelow, 'the action is beside the text');
      assert.ok(box.sideBySide, 'the actions overlap');
      assert.ok(box.lines <= 2, `the description takes ${box.lines} lines`);
      assert.ok(box.textWidth > box.toastWidth - 80, `the text is ${box.textWidth} of ${box.toastWidth} px`);
    },
  },
  {
    name: 'the fonts are the shipped Inter and JetBrains Mono, small, with tabular figures',
    async run({ page, base }) {
      await new ShellPage(page, base).open();
      const fonts = readdirSync(join(dist, 'assets')).filter((f) => f.endsWith('.woff2'));
      const size = fonts.reduce((sum, f) => sum + statSync(join(dist, 'assets', f)).size, 0);
      console.log(`  fonts ${(size / 1024).toFixed(1)} KB in ${fonts.join(', ')}`);
      assert.ok(size < 60 * 1024, `fonts are ${size} bytes`);
      const loaded = await page.evaluate(async () => {
        await document.fonts.load('600 15px Inter');
        await document.fonts.load('400 13px "JetBrains Mono"');
        return [document.fonts.check('600 15px Inter'), document.fonts.check('400 13px "JetBrains Mono"')];
      });
      assert.deepEqual(loaded, [true, true]);
      const widths = await page.evaluate(() =>
        ['1111', '0000'].map((digits) => {
          const span = document.createElement('span');
          span.className = 'dwv-tabular';
          span.textContent = digits;
          document.body.append(span);
          const width = span.getBoundingClientRect().width;
          span.remove();
          return width;
        }),
      );
      assert.equal(widths[0], widths[1], `tabular digits differ: ${widths}`);
    },
  },
  {
    name: 'text field borders reach 3:1 in every theme, light and dark',
    async run({ page, base }) {
      await new ShellPage(page, base).open();
      await page.evaluate(installColourProbe);
      const failures = [];
      for (const theme of ['cobalt', 'lagoon', 'iris', 'amber']) {
        for (const mode of ['light', 'dark']) {
          const ratio = await page.evaluate(([t, m]) => {
            Object.assign(document.documentElement.dataset, { theme: t, mode: m });
            const input = document.createElement('input');
            input.className = 'dwv-input';
            input.style.transition = 'none';
            document.querySelector('.dwv-content').append(input);
            const style = getComputedStyle(input);
            const edge = window.__rgba(style.borderTopColor);
            const behind = [window.__rgba(style.backgroundColor), window.__rgba(getComputedStyle(document.body).backgroundColor)];
            input.remove();
            const lin = (c) => ((c /= 255) <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
            const lum = ([r, g, b]) => 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
            return Math.min(...behind.map((b) => {
              const [l1, l2] = [lum(edge), lum(b)].sort((x, y) => y - x);
              return (l1 + 0.05) / (l2 + 0.05);
            }));
          }, [theme, mode]);
          if (ratio < 3) failures.push(`${theme}/${mode}: ${ratio.toFixed(2)}`);
        }
      }
      assert.deepEqual(failures, []);
    },
  },
  {
    name: 'the sidebar collapses without animation under reduced motion',
    async run({ page, base }) {
      await page.emulateMedia({ reducedMotion: 'reduce' });
      await new ShellPage(page, base).open();
      await page.getByRole('button', { name: 'Collapse sidebar' }).click();
      const width = await page.evaluate(() => Math.round(document.querySelector('aside.dwv-sidebar').getBoundingClientRect().width));
      assert.equal(width, 76);
    },
  },
  {
    name: 'adding a task redraws a few components, and nothing commits without a running timer',
    async run({ page, base }) {
      await page.addInitScript(installRenderCounter);
      // The page's timers run on Playwright's clock, which the test moves on.
      await page.clock.install();
      const shell = new ShellPage(page, base);
      await shell.open('?demo=new');
      const field = page.getByRole('textbox', { name: 'New task' });
      await field.fill('Water the plants');
      await page.clock.runFor(300);
      const idleFrom = await page.evaluate(() => window.__commits.length);
      await page.clock.runFor(2500);
      const idle = (await page.evaluate(() => window.__commits.length)) - idleFrom;
      await page.evaluate(() => window.__startCounting());
      await field.press('Enter');
      await page.waitForFunction(() => document.querySelector('input[aria-label="New task"]').value === '');
      await page.clock.runFor(500);
      const commits = await page.evaluate(() => window.__commits);
      const rendered = commits.reduce((sum, c) => sum + c.rendered, 0);
      const mounted = commits.reduce((sum, c) => sum + c.mounted, 0);
      // With a running timer the clocks (sidebar, Today) tick together: one commit a second.
      await shell.open('?demo');
      await page.clock.runFor(300);
      const tickFrom = await page.evaluate(() => window.__commits.length);
      await page.clock.runFor(3000);
      const ticking = (await page.evaluate(() => window.__commits.length)) - tickFrom;
      console.log(`  adding a task: ${rendered} components redrawn (the new row: ${mounted} new) over ${commits.length} commits; idle 2.5 s without a timer: ${idle} commits; 3 s with a running timer: ${ticking} commits`);
      assert.equal(idle, 0, `${idle} commits while idle`);
      assert.ok(rendered < 15, `adding a task redrew ${rendered} components`);
      assert.ok(ticking >= 2 && ticking <= 4, `${ticking} commits in 3 s with a timer running`);
    },
  },
];
