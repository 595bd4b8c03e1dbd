import assert from 'node:assert/strict';
import { join } from 'node:path';
import { installFakeBridge, sentCommands } from './fakeBridge.mjs';
import { ShellPage } from './shellPage.mjs';

/** The Notes page as a person sees it. */
class NotesPage extends ShellPage {
  async show(query = '?demo') {
    await this.open(query);
    await this.navButton('Notes').click();
    await this.field().waitFor();
  }

  field() {
    return this.page.getByRole('textbox', { name: 'New quick note' });
  }

  quick() {
    return this.page.getByRole('region', { name: 'Quick notes' });
  }

  activity() {
    return this.page.getByRole('region', { name: 'Activity' });
  }

  notes() {
    return this.quick().locator('.dwv-notes__body');
  }

  note(text) {
    return this.quick().locator('li', { hasText: text });
  }
}

async function screenshots(notes, artefacts, name) {
  const { page } = notes;
  await page.evaluate(() => localStorage.setItem('dwv-mode', 'light'));
  await page.reload();
  await notes.navButton('Notes').click();
  await notes.notes().first().waitFor();
  await notes.restPointer();
  await page.screenshot({ path: join(artefacts, `${name}-light.png`), fullPage: true });
  await page.getByRole('button', { name: 'Dark mode' }).click();
  await notes.restPointer();
  await page.waitForTimeout(250);
  await page.screenshot({ path: join(artefacts, `${name}-dark.png`), fullPage: true });
}

export const tests = [
  {
    name: 'adds a note on Enter and clears one',
    async run({ page, base }) {
      const notes = new NotesPage(page, base);
      await notes.show();
      await notes.notes().first().waitFor();
      assert.deepEqual(await notes.notes().allTextContents(), [
        'Ask Dana whether the offsite moves to May',
        'Gift ideas for Ana:\n- a good bread knife\n- concert tickets',
      ]);
      // The line breaks of a note stay visible.
      assert.equal(await notes.notes().nth(1).evaluate((el) => getComputedStyle(el).whiteSpace), 'pre-wrap');

      await notes.field().press('Enter');
      await notes.field().fill('   ');
      await notes.field().press('Enter');
      await page.waitForTimeout(150);
      assert.equal(await notes.notes().count(), 2, 'a blank note is not sent');

      await notes.field().fill('Call the plumber about the boiler');
      await notes.field().press('Enter');
      await notes.note('Call the plumber').waitFor();
      assert.equal(await notes.field().inputValue(), '');
      assert.match(await notes.note('Call the plumber').textContent(), /Today, \d/);

      await notes.note('Ask Dana').getByRole('button', { name: 'Clear note' }).click();
      await notes.note('Ask Dana').waitFor({ state: 'detached' });
      assert.equal(await notes.notes().count(), 2);
    },
  },
  {
    name: 'a long list draws the notes near the view; scrolled to its end, the last one is there to clear',
    async run({ page, base }) {
      await installFakeBridge(page, { notes: 200 });
      const notes = new NotesPage(page, base);
      await notes.show('');
      await notes.note('Note 1').first().waitFor();
      const drawn = await notes.notes().count();
      assert.ok(drawn > 5 && drawn < 60, `${drawn} of 200 notes drawn`);
      // The first note alone goes without the line above it, wherever the list is scrolled.
      assert.equal(await notes.quick().locator('.dwv-notes__note').first().evaluate((el) => getComputedStyle(el).borderTopStyle), 'none');

      const last = notes.note(/^Note 200/);
      await page.keyboard.press('End');
      await page.mouse.wheel(0, 20_000);
      await last.waitFor();
      // The list redraws its window as the scroll settles, so the check reads the first row drawn each time.
      await page.waitForFunction(() => {
        const first = document.querySelector('.dwv-notes__quick .dwv-notes__note');
        return first && getComputedStyle(first).borderTopStyle === 'solid';
      });
      assert.ok((await notes.notes().count()) < 60);
      await last.getByRole('button', { name: 'Clear note' }).click();
      await last.waitFor({ state: 'detached' });
      assert.deepEqual(await sentCommands(page, 'plan_finish_note'), [{ id: 200 }]);
      await notes.note(/^Note 199/).waitFor();
    },
  },
  {
    name: 'the empty list says what notes are for; the activity log has its empty state',
    async run({ page, base }) {
      const notes = new NotesPage(page, base);
      await notes.show('?demo=new');
      await notes.quick().getByText('Ideas, reminders, things to follow up. Turn any of them into a task later.').waitFor();
      await notes.activity().getByRole('heading', { name: 'No activity yet' }).waitFor();
      await notes.activity().getByText('Tasks you add, start and finish show up here.').waitFor();
    },
  },
  {
    name: 'a note made a task leaves the list, lands on Today, and "Open" opens it',
    async run({ page, base }) {
      const notes = new NotesPage(page, base);
      await notes.show();
      const before = Number((await notes.navButton('Today').textContent()).replace(/\D/g, ''));
      await notes.note('Gift ideas').getByRole('button', { name: 'Make it a task for today' }).click();
      const toast = notes.toasts().filter({ hasText: 'Added to today' });
      await toast.waitFor();
      assert.match(await toast.textContent(), /Gift ideas for Ana:/);
      assert.equal(await notes.note('Gift ideas').count(), 0);
      // The task store refreshed: the Today badge counts the new task, and the activity log shows it.
      await page.waitForFunction(
        (n) => document.querySelector('nav[aria-label="Pages"] button')?.textContent?.includes(String(n)),
        before + 1,
      );
      await notes.activity().getByRole('button', { name: 'Added “Gift ideas for Ana:”' }).waitFor();

      await toast.getByRole('button', { name: 'Open' }).click();
      const sheet = page.getByRole('dialog', { name: 'Task' });
      await sheet.waitFor();
      await page.keyboard.press('Escape');
      await sheet.waitFor({ state: 'detached' });
    },
  },
  {
    name: 'activity lines link to tasks still in the list and to nothing else',
    async run({ page, base }) {
      const notes = new NotesPage(page, base);
      await notes.show();
      const log = notes.activity();
      await log.getByText('Added “Read the accessibility audit”').waitFor();
      const link = log.getByRole('button', { name: 'Added “Read the accessibility audit”' });
      assert.equal(await link.count(), 1);
      assert.match(await log.locator('li').first().textContent(), /Today, \d/);
      await link.click();
      await page.getByRole('dialog', { name: 'Task' }).waitFor();
    },
  },
  {
    name: 'two columns in a wide window',
    async run({ page, base }) {
      const notes = new NotesPage(page, base);
      await notes.show();
      const quick = await notes.quick().boundingBox();
      const activity = await notes.activity().boundingBox();
      assert.ok(activity.x > quick.x + quick.width, 'the activity panel sits right of the notes');
      assert.ok(Math.abs(quick.width / activity.width - 1.6) < 0.05, `widths ${quick.width} : ${activity.width}`);
    },
  },
  {
    name: 'one column at 1080 px',
    viewport: { width: 1080, height: 800 },
    async run({ page, base, artefacts }) {
      const notes = new NotesPage(page, base);
      await notes.show();
      const quick = await notes.quick().boundingBox();
      const activity = await notes.activity().boundingBox();
      assert.ok(activity.y >= quick.y + quick.height, 'the activity panel sits under the notes');
      await screenshots(notes, artefacts, 'notes-narrow');
    },
  },
  {
    name: 'screenshots of the Notes page in light and dark',
    async run({ page, base, artefacts }) {
      await new NotesPage(page, base).show();
      await screenshots(new NotesPage(page, base), artefacts, 'notes');
    },
  },
];
