import assert from 'node:assert/strict';
import { join } from 'node:path';
import { ShellPage } from './shellPage.mjs';

const CARDS = ['Use with your own AI', 'Appearance', 'Your other computers', 'Privacy', 'Older Dayweaver', 'About'];
const MAC_PATH = '/Applications/Dayweaver.app/Contents/MacOS/dayweaver';

async function openSettings(page, base, query = '?demo') {
  const shell = new ShellPage(page, base);
  await shell.open(query);
  await shell.navButton('Settings').click();
  await page.getByRole('heading', { name: 'Settings', level: 2 }).waitFor();
  return shell;
}

const card = (page, name) => page.getByRole('region', { name });

/**
 * Runs in the page before the app: a stand-in for the desktop shell's bridge with an older
 * workspace that was never imported, an updater that offers 0.3.0 and an install that fails.
 * The first import fails, so the start-up import stays silent and the card can be tried.
 */
function fakeDesktop() {
  let importedAt = null;
  let imports = 0;
  const answers = {
    plan_list_tasks: () => [],
    mcp_command: () => ({ command: '/home/sam/Apps/Day Weaver/dayweaver', args: ['--mcp', '--data-dir', '/home/sam/plans'] }),
    updates_enabled: () => true,
    app_version: () => '0.2.1',
    dayweaver_status: () => ({ path: '/home/sam/.config/Dayweaver/workspace-db.json', imported_at: importedAt }),
    dayweaver_import: () => {
      imports += 1;
      if (imports < 3) throw 'The older workspace file is locked.';
      importedAt = Math.floor(Date.now() / 1000);
      return { tasks: 2, events: 1, notes: 0, routines: 1, files: 0, skipped: 0 };
    },
    updater_check: () => ({ version: '0.3.0', notes: 'Faster reports.\nAnd a new icon.' }),
    updater_download_and_install: () => {
      throw 'The signature does not match.';
    },
  };
  window.__calls = [];
  window.__DAYWEAVER__ = {
    async invoke(command, args) {
      window.__calls.push(command);
      if (!answers[command]) throw `command ${command} not found`;
      return answers[command](args);
    },
    listen: async () => () => {},
  };
  // The automatic check has its own test; a fresh stored time keeps it out of this one.
  localStorage.setItem('dayweaver-last-update-check', String(Date.now()));
}

export const tests = [
  {
    name: 'the cards in order, each entry copied with its toast',
    async run({ page, context, base }) {
      await context.grantPermissions(['clipboard-read', 'clipboard-write']);
      const shell = await openSettings(page, base);
      await card(page, 'About').waitFor();
      await card(page, 'Older Dayweaver').waitFor();
      assert.deepEqual(await page.locator('.dwv-settings__grid > section h3').allTextContents(), CARDS);

      const expected = {
        'Claude Code': `claude mcp add -s user dayweaver -- ${MAC_PATH} --mcp`,
        Codex: `codex mcp add dayweaver -- ${MAC_PATH} --mcp`,
        'Claude Desktop and other apps (JSON)': JSON.stringify({ mcpServers: { dayweaver: { command: MAC_PATH, args: ['--mcp'] } } }, null, 2),
      };
      for (const [label, text] of Object.entries(expected)) {
        const entry = page.getByRole('group', { name: label });
        assert.equal(await entry.locator('pre').textContent(), text);
        await entry.getByRole('button', { name: 'Copy' }).click();
        await shell.toasts().filter({ hasText: 'Copied' }).last().waitFor();
        assert.equal(await page.evaluate(() => navigator.clipboard.readText()), text);
      }

      const privacy = await card(page, 'Privacy').getByRole('listitem').allTextContents();
      assert.equal(privacy.length, 3);
      // Everything the assistant's request carries, and nothing less.
      assert.equal(privacy[2], 'Dayweaver AI only receives what you type, the date and time, your open tasks (title, status, priority, when, project, due date) and your project names, and only when you ask it something.');

      // The preview's older workspace was brought over an hour ago.
      const older = card(page, 'Older Dayweaver');
      assert.match(await older.textContent(), /were brought over .+\. Its own files are only read, never changed\./);
      await older.getByRole('button', { name: 'Bring in anything new' }).click();
      const toast = shell.toasts().filter({ hasText: 'Checked the older Dayweaver' });
      await toast.waitFor();
      assert.equal(await toast.locator('.dwv-toast__description').textContent(), 'Brought in nothing new.');

      // Outside the shell: no version, no update check.
      const about = card(page, 'About');
      assert.equal(await about.locator('p').textContent(), 'Dayweaver by Harrowly');
      assert.equal(await about.getByRole('button', { name: 'Check for updates' }).count(), 0);
      const support = about.getByRole('link', { name: 'Contact support' });
      assert.equal(await support.getAttribute('target'), '_blank');
      assert.equal(await support.getAttribute('rel'), 'noreferrer');
    },
  },
  {
    name: 'a clipboard that refuses shows "Couldn\'t copy"',
    async run({ page, base }) {
      await page.addInitScript(() => {
        navigator.clipboard.writeText = () => Promise.reject(new DOMException('Denied', 'NotAllowedError'));
      });
      const shell = await openSettings(page, base);
      await page.getByRole('group', { name: 'Codex' }).getByRole('button', { name: 'Copy' }).click();
      await shell.toasts().filter({ hasText: "Couldn't copy" }).waitFor();
    },
  },
  {
    name: 'the mode and the accent colour are applied at once and survive a reload',
    async run({ page, base }) {
      const shell = await openSettings(page, base);
      const mode = page.getByRole('radiogroup', { name: 'Mode' });
      assert.equal(await mode.getByRole('radio', { checked: true }).textContent(), 'Automatic');
      await mode.getByRole('radio', { name: 'Dark' }).click();
      await page.getByRole('combobox', { name: 'Accent colour' }).click();
      await page.getByRole('option', { name: 'Iris' }).click();
      assert.equal(await shell.root('mode'), 'dark');
      assert.equal(await shell.root('theme'), 'iris');

      await page.reload();
      await shell.nav().waitFor();
      assert.equal(await shell.root('mode'), 'dark');
      assert.equal(await shell.root('theme'), 'iris');
      await shell.navButton('Settings').click();
      assert.equal(await page.getByRole('radiogroup', { name: 'Mode' }).getByRole('radio', { checked: true }).textContent(), 'Dark');
      assert.equal(await page.getByRole('combobox', { name: 'Accent colour' }).textContent(), 'Iris');
    },
  },
  {
    name: 'in the desktop shell: bringing over the older plan, the version and an update that fails to install',
    async run({ page, base }) {
      await page.addInitScript(fakeDesktop);
      const shell = await openSettings(page, base, '');
      await page.waitForFunction(() => window.__calls.includes('dayweaver_import'));
      const older = card(page, 'Older Dayweaver');
      await older.waitFor();
      assert.equal(await shell.toasts().count(), 0, 'the failed start-up import stays silent');
      assert.match(await older.textContent(), /^Older DayweaverThe older Dayweaver is on this computer\./);
      await older.getByRole('button', { name: 'Bring over my plan' }).click();
      const failed = shell.toasts().filter({ hasText: "Couldn't bring over the older plan" });
      await failed.waitFor();
      assert.equal(await failed.locator('.dwv-toast__description').textContent(), 'The older workspace file is locked.');
      await older.getByRole('button', { name: 'Bring over my plan' }).click();
      const done = shell.toasts().filter({ hasText: 'Checked the older Dayweaver' });
      await done.waitFor();
      assert.equal(await done.locator('.dwv-toast__description').textContent(), 'Brought in 2 tasks, 1 event and 1 routine.');
      await older.getByRole('button', { name: 'Bring in anything new' }).waitFor();
      assert.match(await older.textContent(), /were brought over Today, .+\. Its own files are only read, never changed\./);

      // The MCP commands quote a path with a space, and name a data folder other than the usual one; the JSON does not quote.
      assert.equal(await page.getByRole('group', { name: 'Codex' }).locator('pre').textContent(),
        'codex mcp add dayweaver -- "/home/sam/Apps/Day Weaver/dayweaver" --mcp --data-dir /home/sam/plans');
      assert.match(await page.getByRole('group', { name: /JSON/ }).locator('pre').textContent(), /"command": "\/home\/sam\/Apps\/Day Weaver\/dayweaver",/);

      const about = card(page, 'About');
      assert.equal(await about.locator('p').textContent(), 'Dayweaver version 0.2.1 by Harrowly');
      await about.getByRole('button', { name: 'Check for updates' }).click();
      const offer = shell.toasts().filter({ hasText: 'Dayweaver 0.3.0 is available' });
      await offer.waitFor();
      assert.equal(await offer.locator('.dwv-toast__description').textContent(), 'Faster reports.');
      await offer.getByRole('button', { name: 'Update and restart' }).click();
      await shell.toasts().filter({ hasText: 'Downloading the update…' }).waitFor();
      const broken = shell.toasts().filter({ hasText: "The update didn't install" });
      await broken.waitFor();
      assert.equal(await broken.locator('.dwv-toast__description').textContent(), 'The signature does not match.');
    },
  },
  {
    name: 'two columns, one at 860 px',
    async run({ page, base, artefacts }) {
      const shell = await openSettings(page, base);
      await card(page, 'About').waitFor();
      await page.setViewportSize({ width: 860, height: 900 });
      const lefts = await page.locator('.dwv-settings__grid > section').evaluateAll((els) => els.map((el) => el.getBoundingClientRect().left));
      assert.equal(new Set(lefts).size, 1, `one column: ${lefts}`);
      await shell.restPointer();
      await page.screenshot({ path: join(artefacts, 'settings-narrow.png'), fullPage: true });
    },
  },
  {
    name: 'screenshots of the page in light and dark',
    viewport: { width: 1280, height: 1000 },
    async run({ page, base, artefacts }) {
      const shell = await openSettings(page, base);
      await card(page, 'About').waitFor();
      await card(page, 'Older Dayweaver').waitFor();
      const tops = await page.locator('.dwv-settings__grid > section').evaluateAll((els) => els.map((el) => Math.round(el.getBoundingClientRect().top)));
      assert.equal(tops[1], tops[2], 'Appearance and Privacy side by side');
      await shell.restPointer();
      for (const mode of ['light', 'dark']) {
        await page.evaluate((m) => (document.documentElement.dataset.mode = m), mode);
        await page.screenshot({ path: join(artefacts, `settings-${mode}.png`), fullPage: true });
      }
    },
  },
];
