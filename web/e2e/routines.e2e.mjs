import assert from 'node:assert/strict';
import { join } from 'node:path';
import { ShellPage } from './shellPage.mjs';

/** The Routines page and its dialog as a person sees them. */
class RoutinesPage extends ShellPage {
  async show(query = '?demo') {
    await this.open(query);
    await this.navButton('Routines').click();
    await this.panel().waitFor();
  }

  panel() {
    return this.page.getByRole('region', { name: 'Routines' });
  }

  row(title) {
    return this.panel().locator('li', { hasText: title });
  }

  dialog() {
    return this.page.getByRole('dialog', { name: /routine/ });
  }

  day(name) {
    return this.dialog().getByRole('group', { name: 'Days' }).getByRole('button', { name });
  }

  async pressedDays() {
    return this.dialog()
      .getByRole('group', { name: 'Days' })
      .locator('[aria-pressed="true"]')
      .allTextContents();
  }
}

export const tests = [
  {
    name: 'rows show days Monday first, reminder, estimate and "Paused"',
    async run({ page, base }) {
      const routines = new RoutinesPage(page, base);
      await routines.show();
      await routines.row('Morning review').waitFor();
      assert.deepEqual(await routines.panel().locator('.dwv-routine__title').allTextContents(), [
        'Morning review',
        'Water the plants',
        'Weekly report',
      ]);
      assert.equal(await routines.row('Morning review').locator('.dwv-routine__meta').textContent(), 'RoutineWeekdays9:00 AM10m');
      assert.equal(await routines.row('Water the plants').locator('.dwv-routine__meta').textContent(), 'HomeMon, Thu');
      assert.equal(await routines.row('Weekly report').locator('.dwv-routine__meta').textContent(), 'TeamFri4:00 PM30mPaused');
      await routines.row('Weekly report').getByRole('switch', { name: 'Turn on Weekly report' }).waitFor();
      await routines.row('Morning review').getByRole('switch', { name: 'Pause Morning review' }).waitFor();
    },
  },
  {
    name: 'a routine made with "Weekly" and two more days, without a reminder',
    async run({ page, base }) {
      // A Wednesday, so that "Weekly" means Wednesday.
      await page.clock.setFixedTime(new Date(2026, 11, 16, 10, 0));
      const routines = new RoutinesPage(page, base);
      await routines.show();
      await routines.panel().getByRole('button', { name: 'New routine' }).click();
      const dialog = routines.dialog();
      await dialog.getByRole('heading', { name: 'New routine' }).waitFor();
      const what = dialog.getByRole('textbox', { name: 'What' });
      assert.ok(await what.evaluate((el) => el === document.activeElement), '"What" has the focus');
      assert.deepEqual(await routines.pressedDays(), ['Mon', 'Tue', 'Wed', 'Thu', 'Fri']);
      assert.equal(await dialog.getByLabel('Remind me at').inputValue(), '9:00 AM');
      const add = dialog.getByRole('button', { name: 'Add routine' });
      assert.ok(await add.isDisabled(), 'no title yet');
      await what.fill('   ');
      assert.ok(await add.isDisabled(), 'a title of spaces');

      await what.fill('Stretch');
      await dialog.getByRole('button', { name: 'Weekly' }).click();
      assert.deepEqual(await routines.pressedDays(), ['Wed']);
      await dialog.getByRole('button', { name: 'Weekdays' }).click();
      assert.deepEqual(await routines.pressedDays(), ['Mon', 'Tue', 'Wed', 'Thu', 'Fri']);
      await dialog.getByRole('button', { name: 'Weekly' }).click();
      await routines.day('Fri').click();
      await routines.day('Mon').click();
      assert.deepEqual(await routines.pressedDays(), ['Mon', 'Wed', 'Fri']);
      await routines.day('Wed').click();
      await routines.day('Mon').click();
      await routines.day('Fri').click();
      assert.ok(await add.isDisabled(), 'no day');
      await routines.day('Wed').click();
      await routines.day('Fri').click();
      await routines.day('Mon').click();

      await dialog.getByLabel('Remind me at').fill('');
      await dialog.getByLabel('Project').fill('Health');
      // Enter in a field saves like the button.
      await what.press('Enter');
      await dialog.waitFor({ state: 'detached' });
      const row = routines.row('Stretch');
      await row.waitFor();
      assert.equal(await row.locator('.dwv-routine__meta').textContent(), 'HealthMon, Wed, Fri');
      assert.equal(await row.locator('svg.lucide-bell').count(), 0, 'no reminder bell');
      // Today is one of its days: the task store refreshed and Today counts the new task.
      await page.waitForFunction(() => /Today\s*5/.test(document.querySelector('nav[aria-label="Pages"] button')?.textContent ?? ''));
    },
  },
  {
    name: 'editing starts from the stored routine; Cancel drops the changes',
    async run({ page, base }) {
      const routines = new RoutinesPage(page, base);
      await routines.show();
      await routines.row('Water the plants').getByRole('button', { name: 'Edit Water the plants' }).click();
      const dialog = routines.dialog();
      await dialog.getByRole('heading', { name: 'Edit routine' }).waitFor();
      assert.equal(await dialog.getByLabel('Remind me at').inputValue(), '');
      assert.equal(await dialog.getByRole('combobox', { name: 'Takes about' }).textContent(), 'No estimate');
      await dialog.getByRole('textbox', { name: 'What' }).fill('Water the ferns');
      await dialog.getByRole('button', { name: 'Cancel' }).click();
      await dialog.waitFor({ state: 'detached' });
      await routines.row('Water the plants').locator('.dwv-routine__main').click();
      assert.equal(await dialog.getByRole('textbox', { name: 'What' }).inputValue(), 'Water the plants');

      await dialog.getByLabel('Remind me at').fill('07:30');
      await dialog.getByRole('combobox', { name: 'Takes about' }).click();
      await page.getByRole('option', { name: '15 minutes' }).click();
      await dialog.getByRole('button', { name: 'Save' }).click();
      await dialog.waitFor({ state: 'detached' });
      await page.waitForFunction(() => document.body.innerText.includes('7:30 AM'));
      assert.equal(await routines.row('Water the plants').locator('.dwv-routine__meta').textContent(), 'HomeMon, Thu7:30 AM15m');
    },
  },
  {
    name: 'a half-cleared time says so under itself and holds "Add routine" back with the reason',
    async run({ page, base }) {
      const routines = new RoutinesPage(page, base);
      await routines.show();
      await routines.panel().getByRole('button', { name: 'New routine' }).click();
      const dialog = routines.dialog();
      await dialog.getByRole('textbox', { name: 'What' }).fill('Stretch');
      const add = dialog.getByRole('button', { name: 'Add routine' });
      assert.equal(await add.isEnabled(), true);

      // Backspace on the hour of "9:00 AM".
      const time = dialog.getByLabel('Remind me at');
      await time.click();
      await time.press('Home');
      await time.press('ArrowRight');
      await time.press('Backspace');
      assert.equal(await time.inputValue(), ':00 AM');
      assert.equal(await add.isDisabled(), true, 'an unreadable time cannot be saved');
      const reason = dialog.getByText('Fix the time in “Remind me at”, or leave it empty.');
      await reason.waitFor();
      assert.equal(await add.getAttribute('aria-describedby'), await reason.getAttribute('id'));
      await time.press('Tab');
      await dialog.getByText('Type a time like 9:00 AM, or leave it empty.').waitFor();
      assert.equal(await time.getAttribute('aria-invalid'), 'true');

      // Typed key by key, in the 12-hour clock, it reads again; the list of times offers the rest.
      await time.fill('');
      await time.pressSequentially('7:30 pm', { delay: 30 });
      assert.equal(await add.isEnabled(), true);
      await time.press('Tab');
      assert.equal(await time.inputValue(), '7:30 PM');
      assert.equal(await dialog.getByText('Type a time like 9:00 AM, or leave it empty.').count(), 0);
      await dialog.getByRole('button', { name: 'Choose a time' }).click();
      const times = page.getByRole('group', { name: 'Times' });
      assert.equal(await times.getByRole('button', { pressed: true }).evaluate((el) => el === document.activeElement), true);
      await page.keyboard.press('ArrowUp');
      await page.keyboard.press('Enter');
      await times.waitFor({ state: 'detached' });
      assert.equal(await time.inputValue(), '7:00 PM');
      await add.click();
      await routines.row('Stretch').getByText('7:00 PM').waitFor();
      const saved = await page.evaluate(() => window.__dwvPreview.calls.filter((c) => c.command === 'plan_save_routine').at(-1).args.routine);
      assert.equal(saved.remind_minute, 19 * 60);
    },
  },
  {
    name: 'the pause switch saves at once',
    async run({ page, base }) {
      const routines = new RoutinesPage(page, base);
      await routines.show();
      await routines.row('Morning review').getByRole('switch', { name: 'Pause Morning review' }).click();
      await routines.row('Morning review').getByRole('switch', { name: 'Turn on Morning review' }).waitFor();
      assert.match(await routines.row('Morning review').textContent(), /Paused/);
      await routines.row('Morning review').getByRole('switch', { name: 'Turn on Morning review' }).click();
      await routines.row('Morning review').getByRole('switch', { name: 'Pause Morning review' }).waitFor();

    },
  },
  {
    name: 'deleting shows the toast and the empty state offers "Add a routine"',
    async run({ page, base, artefacts }) {
      const routines = new RoutinesPage(page, base);
      await routines.show();
      for (const title of ['Morning review', 'Water the plants', 'Weekly report']) {
        await routines.row(title).getByRole('button', { name: `Delete ${title}` }).click();
        await routines.row(title).waitFor({ state: 'detached' });
      }
      const toast = routines.toasts().filter({ hasText: 'Routine deleted' }).last();
      assert.match(await toast.textContent(), /Weekly report\. Tasks it already added stay on your list\./);
      await routines.panel().getByRole('heading', { name: 'No routines yet' }).waitFor();
      await routines.panel().getByText('Try “Check site emails” on weekdays at 9 AM, or “Send the weekly report” on Fridays.').waitFor();
      while ((await routines.toasts().count()) > 0) await routines.toasts().first().getByRole('button', { name: 'Dismiss' }).click();
      await routines.restPointer();
      await page.screenshot({ path: join(artefacts, 'routines-empty.png') });
      await routines.panel().getByRole('button', { name: 'Add a routine' }).click();
      await routines.dialog().getByRole('heading', { name: 'New routine' }).waitFor();
    },
  },
  ...['light', 'dark'].map((mode) => ({
    name: `screenshots of the Routines page and its dialog in ${mode}`,
    async run({ page, base, artefacts }) {
      const routines = new RoutinesPage(page, base);
      await routines.open();
      await page.evaluate((m) => localStorage.setItem('dwv-mode', m), mode);
      await page.reload();
      await routines.navButton('Routines').click();
      await routines.row('Morning review').waitFor();
      await routines.restPointer();
      await page.waitForTimeout(250);
      await page.screenshot({ path: join(artefacts, `routines-${mode}.png`) });
      await routines.row('Morning review').getByRole('button', { name: 'Edit Morning review' }).click();
      await routines.dialog().waitFor();
      await page.waitForTimeout(250);
      await page.screenshot({ path: join(artefacts, `routines-dialog-${mode}.png`) });
    },
  })),
];
