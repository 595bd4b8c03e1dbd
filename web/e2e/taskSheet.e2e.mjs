import assert from 'node:assert/strict';
import { join } from 'node:path';
import { ShellPage } from './shellPage.mjs';

const sheetOf = (page) => page.getByRole('dialog', { name: 'Task' });
const card = (page, title) => page.locator('.dwv-card', { has: page.getByText(title, { exact: true }) });

async function openFromBoard(page, base, title) {
  const shell = new ShellPage(page, base);
  await shell.open('?demo');
  await shell.navButton('Board').click();
  await card(page, title).click();
  await sheetOf(page).getByRole('textbox', { name: 'Title' }).waitFor();
  return shell;
}

async function choose(page, label, option) {
  await sheetOf(page).getByRole('combobox', { name: label }).click();
  await page.getByRole('option', { name: option, exact: true }).click();
}

export const tests = [
  {
    name: 'the sheet edits every field, each change reaching the board behind it',
    async run({ page, base }) {
      await openFromBoard(page, base, 'Draft the onboarding checklist');
      const sheet = sheetOf(page);
      const title = sheet.getByRole('textbox', { name: 'Title' });
      await title.fill('Draft the onboarding list');
      await title.press('Escape');
      assert.equal(await title.inputValue(), 'Draft the onboarding checklist');
      assert.equal(await sheet.isVisible(), true);
      await title.fill('Draft the onboarding list');
      await title.press('Enter');
      await card(page, 'Draft the onboarding list').waitFor();

      await sheet.getByRole('button', { name: 'Waiting' }).click();
      await page.waitForFunction(() => document.querySelector('[data-status="waiting"]').textContent.includes('Draft the onboarding list'));
      assert.equal(await sheet.getByRole('group', { name: 'Status' }).getByRole('button', { pressed: true }).textContent(), 'Waiting');
      await choose(page, 'Priority', 'High');
      await choose(page, 'When', 'Today');
      await choose(page, 'Estimate', '2 hours');
      const theCard = card(page, 'Draft the onboarding list');
      await page.waitForFunction(() => /2h.*Today.*High/.test(document.querySelector('[data-status="waiting"] .dwv-card').textContent));

      const due = sheet.getByLabel('Due');
      await due.fill('1/15/2027');
      await due.press('Enter');
      await theCard.getByText('Jan 15').waitFor();
      await due.fill('');
      await due.press('Tab');
      await page.waitForFunction(() => !document.querySelector('[data-status="waiting"] .lucide-calendar-days'));

      await sheet.getByRole('button', { name: 'In 1 hour' }).click();
      await sheet.getByText("You'll get a notification on this computer.").waitFor();
      await sheet.getByRole('button', { name: 'No reminder' }).click();
      await sheet.getByRole('button', { name: 'No reminder' }).waitFor({ state: 'detached' });
      assert.equal(await sheet.getByText("You'll get a notification on this computer.").count(), 0);
      await sheet.getByRole('button', { name: 'Tomorrow 9 AM' }).click();
      await sheet.getByRole('button', { name: 'No reminder' }).waitFor();
      assert.match(await sheet.getByLabel('Remind me').inputValue(), /^\d+\/\d+\/\d{4}, 9:00 AM$/);

      const project = sheet.getByRole('combobox', { name: 'Project' });
      await project.fill('Hiring');
      await project.press('Enter');
      await theCard.getByText('Hiring').waitFor();
      const notes = sheet.getByRole('textbox', { name: 'Notes' });
      await notes.fill('Ask Dana for the laptop list.\nThen book the intro call.');
      await sheet.getByRole('textbox', { name: 'Add an update' }).focus();
      await page.waitForFunction(() => document.querySelector('[data-status="waiting"] .dwv-card') !== null);
      // The sheet redraws from the stored task: the notes came back as typed.
      await page.keyboard.press('Escape');
      await sheet.waitFor({ state: 'detached' });
      await theCard.click();
      assert.equal(await sheetOf(page).getByRole('textbox', { name: 'Notes' }).inputValue(), 'Ask Dana for the laptop list.\nThen book the intro call.');
      assert.equal(await sheetOf(page).getByRole('combobox', { name: 'Project' }).inputValue(), 'Hiring');
    },
  },
  {
    name: 'a due date typed key by key is saved once, whole, when the field is left; half a date is refused',
    async run({ page, base }) {
      await openFromBoard(page, base, 'Draft the onboarding checklist');
      const sheet = sheetOf(page);
      const due = sheet.getByLabel('Due');
      const reminder = sheet.getByLabel('Remind me');
      // Empty fields look empty.
      assert.equal(await due.inputValue(), '');
      assert.equal(await due.getAttribute('placeholder'), 'No due date');
      assert.equal(await reminder.inputValue(), '');
      assert.equal(await reminder.getAttribute('placeholder'), 'No reminder');

      const updates = () => page.evaluate(() => window.__dwvPreview.calls.filter((c) => c.command === 'plan_update_task').map((c) => c.args.patch));
      const at5pm = (y, m, d) => new Date(y, m - 1, d, 17).getTime() / 1000;
      for (const [keys, day] of [['1/16/2027', 16], ['01172027', 17]]) {
        const before = (await updates()).length;
        await due.click();
        await due.press('ControlOrMeta+a');
        await page.keyboard.type(keys, { delay: 40 });
        assert.equal(await due.inputValue(), keys, 'nothing redraws the field under the typing');
        assert.deepEqual((await updates()).slice(before), [], 'nothing is saved while typing');
        await due.press('Tab');
        await page.waitForFunction((n) => window.__dwvPreview.calls.filter((c) => c.command === 'plan_update_task').length > n, before);
        assert.deepEqual((await updates()).slice(before), [{ due_at: at5pm(2027, 1, day) }]);
        assert.equal(await due.inputValue(), `1/${day}/2027`);
      }
      await card(page, 'Draft the onboarding checklist').getByText(/Jan 17/).waitFor();

      // Half a year: said under the field, nothing sent, the typing kept; Escape puts the date back.
      const before = (await updates()).length;
      await due.click();
      await due.press('ControlOrMeta+a');
      await page.keyboard.type('1/18/202', { delay: 40 });
      await due.press('Enter');
      await sheet.getByText(/^Type a date like \d+\/\d+\/\d{4}, or leave it empty\.$/).waitFor();
      assert.equal(await due.getAttribute('aria-invalid'), 'true');
      assert.equal(await due.inputValue(), '1/18/202');
      await due.press('Escape');
      assert.equal(await due.inputValue(), '1/17/2027');
      assert.equal(await sheet.isVisible(), true, 'the first Escape stays in the field');
      assert.deepEqual((await updates()).slice(before), []);

      // The calendar: the chosen day is marked, another one is a click away.
      await sheet.getByRole('button', { name: 'Choose a date', exact: true }).click();
      const calendar = page.getByRole('grid');
      await calendar.waitFor();
      assert.equal(await page.locator('.rdp-selected button').evaluate((el) => el === document.activeElement), true, 'the chosen day has the focus');
      await page.keyboard.press('ArrowRight');
      await page.keyboard.press('Enter');
      await calendar.waitFor({ state: 'detached' });
      assert.equal(await due.inputValue(), '1/18/2027');
      await page.waitForFunction((n) => window.__dwvPreview.calls.filter((c) => c.command === 'plan_update_task').length > n, before);
      assert.deepEqual((await updates()).slice(before), [{ due_at: at5pm(2027, 1, 18) }]);
    },
  },
  {
    name: 'a reminder is typed in the locale’s clock, or picked from the calendar and the times',
    locale: 'de-DE',
    async run({ page, base }) {
      await openFromBoard(page, base, 'Draft the onboarding checklist');
      const sheet = sheetOf(page);
      const reminder = sheet.getByLabel('Remind me');
      const reminders = () => page.evaluate(() => window.__dwvPreview.calls.filter((c) => c.command === 'plan_update_task' && 'remind_at' in c.args.patch).map((c) => c.args.patch.remind_at));
      await reminder.click();
      await page.keyboard.type('16.12.2026, 14:30', { delay: 30 });
      assert.deepEqual(await reminders(), []);
      await reminder.press('Enter');
      await page.waitForFunction(() => window.__dwvPreview.calls.some((c) => 'remind_at' in (c.args.patch ?? {})));
      assert.deepEqual(await reminders(), [new Date(2026, 11, 16, 14, 30).getTime() / 1000]);
      assert.equal(await reminder.inputValue(), '16.12.2026, 14:30');

      await sheet.getByRole('button', { name: 'Choose a date and time' }).click();
      const times = page.getByRole('group', { name: 'Times' });
      assert.equal(await times.getByRole('button', { pressed: true }).textContent(), '14:30');
      await times.getByRole('button', { name: '8:00', exact: true }).click();
      await times.waitFor({ state: 'detached' });
      assert.equal(await reminder.inputValue(), '16.12.2026, 8:00');
      assert.deepEqual((await reminders()).slice(1), [new Date(2026, 11, 16, 8).getTime() / 1000]);
    },
  },
  {
    name: 'a task with an estimate not among the choices offers it at the end',
    async run({ page, base }) {
      await openFromBoard(page, base, 'Morning review');
      await sheetOf(page).getByRole('combobox', { name: 'Estimate' }).click();
      const options = await page.getByRole('option').allTextContents();
      assert.equal(options.length, 11);
      assert.equal(options.at(-1), '10m');
      assert.equal(options[0], 'No estimate');
    },
  },
  {
    name: 'files: attach the sample, then remove it; updates: add one; then delete the task',
    async run({ page, base }) {
      const shell = await openFromBoard(page, base, 'Book a dentist appointment');
      const sheet = sheetOf(page);
      await sheet.getByText('Keep the drawings, quotes and documents for this task one click away.').waitFor();
      await sheet.getByRole('button', { name: 'Attach files' }).click();
      const row = sheet.locator('.dwv-file', { hasText: 'Site survey.pdf' });
      await row.getByText(/^Attached Today, /).waitFor();
      assert.equal(await row.locator('.dwv-file-badge').textContent(), 'PDF');
      assert.equal(await row.locator('.dwv-file__name').getAttribute('title'), '/Users/sam/Documents/Site survey.pdf');
      await row.getByRole('button', { name: 'Open' }).click();
      await row.getByRole('button', { name: 'Show in folder' }).click();
      await row.getByRole('button', { name: 'Remove from task' }).click();
      await row.waitFor({ state: 'detached' });

      const update = sheet.getByRole('textbox', { name: 'Add an update' });
      const add = sheet.getByRole('button', { name: 'Add', exact: true });
      assert.equal(await add.isDisabled(), true);
      await update.fill('Called, they open at 8.');
      await add.click();
      await sheet.locator('.dwv-update', { hasText: 'Called, they open at 8.' }).getByText(/^Today, /).waitFor();
      assert.equal(await update.inputValue(), '');
      assert.match(await card(page, 'Book a dentist appointment').textContent(), /1/);

      await sheet.getByRole('button', { name: 'Delete task' }).click();
      await sheet.waitFor({ state: 'detached' });
      await shell.toasts().filter({ hasText: 'Task deleted' }).getByText('Book a dentist appointment').waitFor();
      await card(page, 'Book a dentist appointment').waitFor({ state: 'detached' });
      assert.equal(await shell.toasts().filter({ hasText: "Couldn't" }).count(), 0);
    },
  },
  {
    name: 'the timer card ticks and pauses; a done task keeps its time but has no timer button',
    async run({ page, base }) {
      await openFromBoard(page, base, 'Review the quarterly budget');
      const timer = sheetOf(page).getByRole('region', { name: 'Timer' });
      await timer.getByText('Timer running').waitFor();
      const time = timer.locator('.dwv-timer__time');
      const first = await time.textContent();
      await page.waitForFunction((t) => document.querySelector('.dwv-timer__time').textContent !== t, first, { timeout: 2500 });
      assert.match(await timer.textContent(), /of 1h 30m planned/);
      await timer.getByRole('button', { name: 'Pause' }).click();
      await timer.getByText('Time tracked').waitFor();
      assert.match(await time.textContent(), /^1h \d+m$/);
      await sheetOf(page).getByRole('button', { name: 'Done' }).click();
      await timer.getByRole('button', { name: /^(Start|Pause)$/ }).waitFor({ state: 'detached' });
      assert.match(await time.textContent(), /^1h \d+m$/);
      // Its entries can still be corrected.
      await timer.getByRole('button', { name: 'Time entries' }).waitFor();
    },
  },
  {
    name: 'screenshots of the sheet in light and dark, wide and narrow',
    viewport: { width: 1280, height: 1000 },
    async run({ page, base, artefacts }) {
      await openFromBoard(page, base, 'Review the quarterly budget');
      for (const mode of ['light', 'dark']) {
        await page.evaluate((m) => (document.documentElement.dataset.mode = m), mode);
        await page.mouse.move(10, 990);
        await page.waitForTimeout(400);
        await page.screenshot({ path: join(artefacts, `sheet-${mode}.png`) });
      }
      await page.setViewportSize({ width: 520, height: 900 });
      await page.waitForTimeout(300);
      await page.screenshot({ path: join(artefacts, 'sheet-narrow-dark.png') });
    },
  },
  {
    name: 'the time card corrects the time: added by hand (refused over the running timer), split, moved and removed',
    async run({ page, base }) {
      // A running timer since 25 minutes ago, and 25 and 15 minutes on the two days before.
      await openFromBoard(page, base, 'Review the quarterly budget');
      const sheet = sheetOf(page);
      await sheet.getByRole('button', { name: 'Time entries' }).click();
      const list = sheet.getByRole('list', { name: 'Time entries' });
      await list.getByText('Running: stop the timer to change this run.').waitFor();
      const lengths = () => list.locator('.dwv-entries__length').allTextContents();
      const entry = (n) => list.locator('.dwv-entries__entry:not(.dwv-entries__entry--running)').nth(n);
      await list.locator('.dwv-entries__length').first().waitFor();
      assert.deepEqual(await lengths(), ['25m', '15m']);

      // The hour before now would cover the run still going.
      await sheet.getByRole('button', { name: 'Add time' }).click();
      const adding = page.getByRole('dialog', { name: 'Add time' });
      await adding.getByRole('button', { name: 'Add', exact: true }).click();
      await page.locator('.dwv-toast', { hasText: 'That overlaps the timer running on “Review the quarterly budget”: stop it first.' }).waitFor();
      await adding.getByRole('spinbutton', { name: 'Minutes' }).fill('20');
      await adding.getByRole('button', { name: 'Add', exact: true }).click();
      await adding.waitFor({ state: 'detached' });
      await page.waitForFunction(() => document.querySelectorAll('.dwv-entries__length').length === 3);
      assert.deepEqual(await lengths(), ['20m', '25m', '15m']);

      await entry(0).getByRole('button', { name: 'Split in two' }).click();
      await page.getByRole('dialog', { name: 'Split the time' }).getByRole('button', { name: 'Split', exact: true }).click();
      await page.waitForFunction(() => document.querySelectorAll('.dwv-entries__length').length === 4);
      assert.deepEqual(await lengths(), ['10m', '10m', '25m', '15m']);

      await entry(0).getByRole('button', { name: 'Move to another task' }).click();
      const moving = page.getByRole('dialog', { name: 'Move the time' });
      await moving.getByRole('combobox', { name: 'Move to' }).click();
      await page.getByRole('option', { name: 'Draft the onboarding checklist', exact: true }).click();
      await moving.getByRole('button', { name: 'Move', exact: true }).click();
      await page.waitForFunction(() => document.querySelectorAll('.dwv-entries__length').length === 3);

      await entry(0).getByRole('button', { name: 'Remove the time' }).click();
      await page.waitForFunction(() => document.querySelectorAll('.dwv-entries__length').length === 2);
      assert.deepEqual(await lengths(), ['25m', '15m']);

      // The time moved shows on the task it went to.
      await sheet.getByRole('button', { name: 'Close' }).first().click();
      await sheet.waitFor({ state: 'detached' });
      await card(page, 'Draft the onboarding checklist').click();
      await sheet.getByText('10m', { exact: true }).first().waitFor();
    },
  },
];
