import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';
import { installColourProbe, ShellPage } from './shellPage.mjs';

const PAGES = ['Today', 'Board', 'Routines', 'Reports', 'Notes', 'Settings'];
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

export const tests = [
  {
    name: 'boot shows the spinner, then the shell',
    async run({ page, base }) {
      await page.addInitScript(() => {
        window.__seen = {};
        new MutationObserver(() => {
          const seen = window.__seen;
          if (!seen.spinner && document.querySelector('[role="status"][aria-label="Opening Dayweaver"]')) seen.spinner = performance.now();
          if (!seen.shell && document.querySelector('nav[aria-label="Pages"]')) seen.shell = performance.now();
        }).observe(document, { childList: true, subtree: true });
      });
      const shell = new ShellPage(page, base);
      const drawn = [];
      for (let run = 0; run < 5; run++) {
        await shell.open();
        const seen = await page.evaluate(() => window.__seen);
        assert.ok(seen.spinner < seen.shell, `spinner before shell: ${JSON.stringify(seen)}`);
        assert.equal(await page.getByRole('status', { name: 'Opening Dayweaver' }).count(), 0);
        await page.waitForFunction(() => performance.getEntriesByName('dwv-shell-drawn').length > 0);
        drawn.push(await page.evaluate(() => performance.getEntriesByName('dwv-shell-drawn')[0].startTime));
      }
      assert.equal(await page.title(), 'Dayweaver');
      console.log(`  time from navigation start to the first drawn shell: median ${Math.round(median(drawn))} ms of ${drawn.map(Math.round).join(', ')}`);
    },
  },
  {
    name: 'the desktop start loads little script, and the preview and shell modules wait for first use',
    async run({ page, base }) {
      const scripts = [];
      page.on('request', (request) => request.resourceType() === 'script' && scripts.push(new URL(request.url()).pathname));
      await new ShellPage(page, base).open('');
      await page.getByRole('textbox', { name: 'New task' }).waitFor();
      await page.waitForTimeout(300);
      const dist = resolve(import.meta.dirname, '../../dist');
      const brotli = (file) => brotliCompressSync(readFileSync(join(dist, file)), { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
      const total = scripts.reduce((sum, path) => sum + brotli(path), 0);
      const loaded = scripts.map((path) => path.split('/').pop());
      assert.ok(!loaded.some((f) => /^(backend|seed)/.test(f)), `the preview was loaded outside the preview: ${loaded.join(', ')}`);
      const lazy = readdirSync(join(dist, 'assets')).filter((f) => f.endsWith('.js') && !loaded.includes(f));
      console.log(`  initial JS ${(total / 1024).toFixed(1)} KB after Brotli in ${loaded.join(', ')}; loaded on first use: ${lazy.join(', ')}`);
      assert.ok(total < 110 * 1024, `initial JS is ${total} bytes after Brotli`);
    },
  },
  {
    name: 'navigation by pointer and keyboard',
    async run({ page, base }) {
      const shell = new ShellPage(page, base);
      await shell.open();
      assert.deepEqual(await shell.nav().getByRole('button').allTextContents(), ['Today 4', ...PAGES.slice(1)]);
      for (const label of PAGES) {
        await shell.navButton(label).click();
        await shell.waitForTitle(label);
        assert.equal((await shell.current()).replace(/ \d+$/, ''), label);
      }
      // Keyboard: every control in the frame is reachable and shows a focus ring.
      await shell.open();
      // Today's own controls come with its lazily loaded page; tab only once they are drawn.
      await page.getByRole('textbox', { name: 'New task' }).waitFor();
      const reached = [];
      for (let i = 0; i < 16; i++) {
        await page.keyboard.press('Tab');
        const focus = await page.evaluate(() => {
          const el = document.activeElement;
          if (el === document.body) return null; // past the last control
          // A task's title button rings its whole row or card.
          const style = getComputedStyle(el.matches('[data-opens-task]') ? el.closest('.dwv-row, .dwv-card') : el);
          const outline = el.matches(':focus-visible') && style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2;
          // Text fields draw their ring on the field's frame.
          const frame = el.closest('.dwv-quickadd');
          return { name: el.getAttribute('aria-label') || el.textContent, ring: outline || (frame && getComputedStyle(frame).boxShadow !== 'none') };
        });
        if (!focus) break;
        assert.ok(focus.ring, `no focus ring on ${focus.name}`);
        reached.push(focus.name);
      }
      assert.deepEqual(reached.slice(0, 9), ['Skip to content', 'Dayweaver', 'Collapse sidebar', 'Today 4', ...PAGES.slice(1)]);
      assert.ok(['Ask AI', 'Dark mode', 'New task'].every((name) => reached.includes(name)), reached.join(' | '));
      await shell.navButton('Board').focus();
      await page.keyboard.press('Enter');
      assert.equal(await shell.title(), 'Board');
    },
  },
  {
    name: 'sidebar collapses to icons with tooltips and expands again',
    async run({ page, base }) {
      const shell = new ShellPage(page, base);
      await shell.open();
      assert.equal(Math.round((await shell.sidebar().boundingBox()).width), 248);
      await page.getByRole('button', { name: 'Collapse sidebar' }).click();
      await page.waitForFunction(() => Math.round(document.querySelector('aside.dwv-sidebar').getBoundingClientRect().width) === 76);
      assert.equal(await shell.sidebar().getByText('Routines').count(), 0);
      await shell.navButton('Routines').hover();
      await page.getByRole('tooltip', { name: 'Routines' }).waitFor();
      await page.getByRole('button', { name: 'Expand sidebar' }).click();
      await page.waitForFunction(() => Math.round(document.querySelector('aside.dwv-sidebar').getBoundingClientRect().width) === 248);
      await shell.sidebar().getByText('Routines').waitFor();
    },
  },
  {
    name: 'narrow window uses a drawer',
    viewport: { width: 860, height: 700 },
    async run({ page, base, artefacts }) {
      const shell = new ShellPage(page, base);
      await page.goto(`${base}/?demo`);
      await page.getByRole('button', { name: 'Open menu' }).waitFor();
      assert.equal(await shell.sidebar().count(), 0);
      await page.getByRole('button', { name: 'Open menu' }).click();
      await shell.drawer().waitFor();
      assert.equal(Math.round((await shell.drawer().boundingBox()).width), 260);
      assert.equal(await page.getByRole('button', { name: 'Collapse sidebar' }).count(), 0);
      await shell.restPointer();
      await page.waitForTimeout(350);
      await page.screenshot({ path: join(artefacts, 'shell-narrow-drawer.png') });
      await shell.navButton('Notes').click();
      await shell.drawer().waitFor({ state: 'detached' });
      await shell.waitForTitle('Notes');
      await page.getByRole('button', { name: 'Open menu' }).click();
      await shell.drawer().waitFor();
      await page.mouse.click(800, 400); // on the scrim, right of the drawer
      await shell.drawer().waitFor({ state: 'detached' });
      await page.setViewportSize({ width: 861, height: 700 });
      await shell.sidebar().waitFor();
      assert.equal(await page.getByRole('button', { name: 'Open menu' }).count(), 0);
    },
  },
  {
    name: '"Ask AI" opens the assistant sheet, which Escape closes',
    async run({ page, base }) {
      const shell = new ShellPage(page, base);
      await shell.open();
      await page.getByRole('button', { name: 'Ask AI' }).click();
      const sheet = page.getByRole('dialog', { name: 'Dayweaver AI' });
      await sheet.waitFor();
      await page.waitForTimeout(350);
      const box = await sheet.boundingBox();
      assert.equal(Math.round(box.width), 480);
      assert.equal(Math.round(box.x + box.width), 1280);
      assert.equal(await page.getByRole('tooltip').count(), 0);
      await page.keyboard.press('Escape');
      await sheet.waitFor({ state: 'detached' });
      await page.setViewportSize({ width: 460, height: 700 });
      await page.getByRole('button', { name: 'Ask AI' }).click();
      assert.equal(Math.round((await sheet.boundingBox()).width), 460);
    },
  },
  {
    name: 'layout holds from 861 to 1920 px without sideways scrolling',
    async run({ page, base }) {
      const shell = new ShellPage(page, base);
      await shell.open();
      for (const width of [861, 1024, 1440, 1920]) {
        await page.setViewportSize({ width, height: 800 });
        const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
        assert.equal(overflow, 0, `sideways overflow at ${width} px`);
        const content = await page.locator('.dwv-content').boundingBox();
        assert.ok(content.width <= 1240, `content ${content.width} px wide at ${width} px`);
      }
    },
  },
  {
    name: 'without "demo" actions fail with the desktop-only text',
    async run({ page, base }) {
      const shell = new ShellPage(page, base);
      await shell.open('');
      assert.equal(await shell.nav().getByRole('button', { name: /Today/ }).textContent(), 'Today');
      await shell.addTask('Buy stamps');
      const toast = shell.toasts().filter({ hasText: "Couldn't add the task" });
      await toast.waitFor();
      assert.match(await toast.textContent(), /This works in the Dayweaver desktop app\./);
      assert.equal(await page.getByRole('textbox', { name: 'New task' }).inputValue(), 'Buy stamps');
    },
  },
  {
    name: 'a toast waits while the pointer is over it',
    async run({ page, base }) {
      const shell = new ShellPage(page, base);
      await shell.open('');
      await shell.addTask('Buy stamps');
      const toast = shell.toasts().first();
      await toast.waitFor();
      await toast.hover();
      await page.waitForTimeout(6500); // longer than its 5 s timeout
      assert.equal(await shell.toasts().count(), 1, 'the toast closed under the pointer');
      await shell.restPointer();
      await toast.waitFor({ state: 'detached', timeout: 7000 });
    },
  },
  {
    name: 'four failures show the newest three toasts, newest at the bottom',
    async run({ page, base }) {
      const shell = new ShellPage(page, base);
      await shell.open('');
      const field = page.getByRole('textbox', { name: 'New task' });
      for (const n of [1, 2, 3, 4]) {
        await shell.addTask(`Task ${n}`);
        await page.waitForFunction((count) => document.querySelectorAll('.dwv-toast').length === count, Math.min(n, 3));
      }
      const boxes = await shell.toasts().evaluateAll((els) => els.map((el) => el.getBoundingClientRect().top));
      assert.equal(boxes.length, 3);
      assert.ok(boxes[0] < boxes[1] && boxes[1] < boxes[2]);
      assert.equal(await field.inputValue(), 'Task 4');
    },
  },
  {
    name: 'mode and theme survive a reload',
    async run({ page, base }) {
      const shell = new ShellPage(page, base);
      await shell.open();
      assert.equal(await shell.root('mode'), 'system');
      assert.equal(await shell.root('theme'), 'lagoon');
      await page.getByRole('button', { name: 'Dark mode' }).click();
      await page.evaluate(() => localStorage.setItem('dwv-theme', 'iris'));
      await page.reload();
      await shell.nav().waitFor();
      assert.equal(await shell.root('mode'), 'dark');
      assert.equal(await shell.root('theme'), 'iris');
      await page.getByRole('button', { name: 'Light mode' }).waitFor();
      await page.evaluate(installColourProbe);
      const badge = await page.locator('.dwv-badge').evaluate((el) => window.__rgba(getComputedStyle(el).backgroundColor));
      assert.deepEqual(badge.slice(0, 3), [0xa5, 0x8c, 0xfb]);
      await page.evaluate(() => localStorage.setItem('dwv-theme', 'plum'));
      await page.reload();
      await shell.nav().waitFor();
      assert.equal(await shell.root('theme'), 'lagoon');
    },
  },
  {
    name: 'text meets AA contrast in every theme, light and dark',
    async run({ page, base }) {
      const shell = new ShellPage(page, base);
      await shell.open('?demo');
      await page.evaluate(installColourProbe);
      const failures = [];
      for (const theme of ['cobalt', 'lagoon', 'iris', 'amber']) {
        for (const mode of ['light', 'dark']) {
          await page.evaluate(([t, m]) => Object.assign(document.documentElement.dataset, { theme: t, mode: m }), [theme, mode]);
          await page.waitForTimeout(300); // let colour transitions start, then settle
          await page.waitForFunction(() => document.getAnimations().every((a) => !(a instanceof CSSTransition)));
          const ratios = await page.evaluate(() => {
              const selectors = ['.dwv-topbar__title', '.dwv-brand__name', '.dwv-nav__label', '.dwv-badge', '.dwv-status__title', '.dwv-status__sub', '.dwv-placeholder__title', '.dwv-button--secondary', '.dwv-button--primary'];
              return selectors.flatMap((s) => [...document.querySelectorAll(s)].map((el) => [s, el.textContent, window.__contrast(el)]));
          });
          for (const [selector, text, ratio] of ratios) if (ratio < 4.5) failures.push(`${theme}/${mode} ${selector} "${text}": ${ratio.toFixed(2)}`);
        }
      }
      assert.deepEqual(failures, []);
    },
  },
  {
    name: 'reduced motion stops the pulse',
    async run({ page, base }) {
      const shell = new ShellPage(page, base);
      await shell.open();
      assert.notEqual(await page.locator('.dwv-pulse').first().evaluate((el) => getComputedStyle(el).animationName), 'none');
      await page.emulateMedia({ reducedMotion: 'reduce' });
      assert.equal(await page.locator('.dwv-pulse').first().evaluate((el) => getComputedStyle(el).animationName), 'none');
    },
  },
  {
    name: 'screenshots of the shell in light and dark',
    async run({ page, base, artefacts }) {
      const shell = new ShellPage(page, base);
      await shell.open();
      await page.evaluate(() => localStorage.setItem('dwv-mode', 'light'));
      await page.reload();
      await shell.nav().waitFor();
      await shell.restPointer();
      await page.screenshot({ path: join(artefacts, 'shell-light.png') });
      await page.getByRole('button', { name: 'Dark mode' }).click();
      await shell.restPointer();
      await page.waitForTimeout(250);
      await page.screenshot({ path: join(artefacts, 'shell-dark.png') });
      assert.equal(await shell.root('mode'), 'dark');
    },
  },
];
