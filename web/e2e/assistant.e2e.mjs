import assert from 'node:assert/strict';
import { join } from 'node:path';
import { ShellPage } from './shellPage.mjs';

/** The assistant sheet as a person uses it. */
class AssistantSheet {
  constructor(page) {
    this.page = page;
    this.sheet = page.getByRole('dialog', { name: 'Dayweaver AI' });
  }

  async open() {
    await this.page.getByRole('button', { name: 'Ask AI' }).click();
    await this.field().waitFor();
  }

  field() {
    return this.sheet.getByRole('textbox', { name: 'Tell Dayweaver AI what to plan' });
  }

  proposals() {
    return this.sheet.getByRole('listitem');
  }

  marks() {
    return this.sheet.getByRole('checkbox', { name: 'Include this change' });
  }

  button(name) {
    return this.sheet.getByRole('button', { name, exact: true });
  }

  /** What the page sent the preview, after the `from`-th call. */
  calls(from = 0) {
    return this.page.evaluate((n) => window.__dwvPreview.calls.slice(n), from);
  }
}

export const tests = [
  {
    name: 'a suggestion asks at once, and the chosen changes are made in order',
    async run({ page, base, artefacts }) {
      const shell = new ShellPage(page, base);
      await shell.open('?demo');
      const ai = new AssistantSheet(page);
      await ai.open();
      await ai.field().fill('something half typed');
      await ai.button('Plan my day').click();
      assert.equal(await ai.sheet.locator('.dwv-assistant__ask > button').getAttribute('aria-busy'), 'true');
      assert.equal(await ai.button('What should I do next?').isDisabled(), true);
      await ai.proposals().first().waitFor();
      assert.equal(await ai.field().inputValue(), '', 'the typed text is emptied once the answer arrives');
      const titles = await ai.sheet.locator('.dwv-assistant__title').allTextContents();
      assert.equal(titles.length, 4);
      assert.match(titles[0], /^New task: Call the printer/);
      assert.match(titles[1], /^Change “.+”$/);
      assert.equal(titles[2], 'New routine: Clear the inbox');
      assert.equal(titles[3], 'Quick note: Ask Orvel about the venue deposit');
      assert.match(await ai.proposals().nth(0).locator('.dwv-assistant__details').textContent(),
        /^This week · High priority · due .+ · reminder .+ 9:00 AM · 15m · Workshop$/);
      assert.equal(await ai.proposals().nth(2).locator('.dwv-assistant__details').textContent(), 'Fri · at 4:00 PM · 20m');
      assert.equal(await ai.button('Make these changes').isEnabled(), true);

      // The routine is left out.
      await ai.marks().nth(2).uncheck();
      // Faded once its short transition ends.
      await ai.proposals().nth(2).evaluate((el) => el.getAnimations().forEach((a) => a.finish()));
      assert.equal(await ai.proposals().nth(2).evaluate((el) => getComputedStyle(el).opacity), '0.55');
      await ai.button('Make 3 changes').waitFor();
      await shell.restPointer();
      await page.screenshot({ path: join(artefacts, 'assistant-light.png') });
      await page.evaluate(() => (document.documentElement.dataset.mode = 'dark'));
      await page.screenshot({ path: join(artefacts, 'assistant-dark.png') });
      await page.evaluate(() => (document.documentElement.dataset.mode = 'light'));

      const before = (await ai.calls()).length;
      await ai.button('Make 3 changes').click();
      await shell.toasts().filter({ hasText: '3 changes made' }).waitFor();
      assert.equal(await ai.proposals().count(), 0, 'the answer is dropped');
      // Today's tracked figure is read again whenever the list changes; it changes nothing.
      const calls = (await ai.calls(before))
        .filter(({ command }) => command !== 'plan_tracked_time')
        .map(({ command, args }) => [command, args]);
      // One batch, journalled as one change of the assistant's, then the list read again.
      const [[command, { source, calls: batch }], list] = calls;
      assert.deepEqual([command, source], ['plan_batch', 'assistant']);
      const [create, change, note] = batch.map(({ command: name, args }) => [name, args]);
      const { patch, ...created } = create[1];
      assert.deepEqual([create[0], created], ['plan_create_task', { title: 'Call the printer about the workshop flyers', bucket: 'this_week', project: 'Workshop' }]);
      assert.deepEqual(Object.keys(patch).sort(), ['due_at', 'estimate_minutes', 'priority', 'remind_at']);
      assert.equal(new Date(patch.due_at * 1000).getHours(), 17);
      assert.equal(new Date(patch.remind_at * 1000).getHours(), 9);
      assert.deepEqual(change, ['plan_update_task', { id: 1, patch: { bucket: 'today' } }]);
      assert.deepEqual(note, ['plan_add_note', { body: 'Ask Orvel about the venue deposit' }]);
      assert.equal(batch.length, 3);
      assert.deepEqual(list, ['plan_list_tasks', {}]);
      assert.equal(calls.length, 2, `no other calls: ${JSON.stringify(calls.slice(2))}`);
      assert.equal(await shell.toasts().count(), 1, 'one toast for the lot, none per change');
    },
  },
  {
    name: 'opening puts the focus in the text field, and toasts stay clear of the changes to make',
    viewport: { width: 1200, height: 820 },
    async run({ page, base }) {
      const shell = new ShellPage(page, base);
      await shell.open('?demo');
      const ai = new AssistantSheet(page);
      await ai.open();
      await page.waitForFunction(() => document.activeElement?.tagName === 'TEXTAREA');
      await page.keyboard.type('Plan my week');
      assert.equal(await ai.field().inputValue(), 'Plan my week', 'typing goes straight into the field');

      // A first round leaves its toast; the second answer comes while it still shows.
      await ai.button('Plan my day').click();
      await ai.button('Make these changes').click();
      await shell.toasts().filter({ hasText: '4 changes made' }).waitFor();
      await ai.button('What should I do next?').click();
      await ai.marks().nth(1).uncheck();
      await ai.marks().nth(3).uncheck();
      const make = ai.button('Make 2 changes');
      await make.scrollIntoViewIfNeeded();
      await page.evaluate(() => document.querySelector('.dwv-sheet__body').scrollTo(0, 1e6));
      // Once what slides in has come to rest (a pulsing dot never does).
      await page.evaluate(() => Promise.all(document.getAnimations()
        .filter((a) => a.effect?.getComputedTiming().endTime !== Infinity)
        .map((a) => a.finished.catch(() => null))));
      assert.equal(await shell.toasts().count(), 1);
      const covered = await make.evaluate((button) => {
        const box = button.getBoundingClientRect();
        const over = [...document.querySelectorAll('.dwv-toast')].some((toast) => {
          const t = toast.getBoundingClientRect();
          return t.left < box.right && box.left < t.right && t.top < box.bottom && box.top < t.bottom;
        });
        const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
        return over || !button.contains(hit);
      });
      assert.equal(covered, false, '"Make 2 changes" is not covered');
      await make.click();
      await shell.toasts().filter({ hasText: '2 changes made' }).waitFor();
    },
  },
  {
    name: 'a proposal that fails is listed, and the others are made',
    async run({ page, base }) {
      const shell = new ShellPage(page, base);
      await shell.open('?demo');
      const ai = new AssistantSheet(page);
      await ai.open();
      await ai.field().fill('Tidy up my week');
      await ai.field().press('Control+Enter');
      await ai.proposals().first().waitFor();
      const changed = await ai.proposals().nth(1).locator('.dwv-assistant__title').textContent();
      // The task goes away behind the panel's back before the changes are made.
      await page.evaluate(() => window.__dwvPreview.answer('plan_delete_task', { id: 1 }));
      await ai.button('Make these changes').click();
      const failed = shell.toasts().filter({ hasText: "Some changes weren't made" });
      await failed.waitFor();
      assert.equal(await failed.locator('.dwv-toast__description').textContent(), `${changed}: Query returned no rows`);
      await shell.toasts().filter({ hasText: '3 changes made' }).waitFor();
    },
  },
  {
    name: 'a question that fails keeps the text and shows no answer',
    async run({ page, base }) {
      const shell = new ShellPage(page, base);
      await shell.open('');
      const ai = new AssistantSheet(page);
      await ai.open();
      assert.equal(await ai.button('Ask').isDisabled(), true, 'nothing to ask yet');
      await ai.field().fill('Move the invoice to today');
      await ai.button('Ask').click();
      const toast = shell.toasts().filter({ hasText: "Dayweaver AI couldn't answer" });
      await toast.waitFor();
      assert.equal(await toast.locator('.dwv-toast__description').textContent(), 'This works in the Dayweaver desktop app.');
      assert.equal(await ai.field().inputValue(), 'Move the invoice to today');
      assert.equal(await ai.proposals().count(), 0);
      assert.equal(await ai.button('Ask').getAttribute('aria-busy'), null);
    },
  },
  {
    name: 'closing the sheet discards the answer, and "Not now" drops it',
    async run({ page, base }) {
      const shell = new ShellPage(page, base);
      await shell.open('?demo');
      const ai = new AssistantSheet(page);
      await ai.open();
      await ai.button('What should I do next?').click();
      await ai.proposals().first().waitFor();
      for (let i = 0; i < 4; i++) await ai.marks().nth(i).uncheck();
      assert.equal(await ai.button('Make 0 changes').isDisabled(), true);
      await ai.button('Not now').click();
      assert.equal(await ai.proposals().count(), 0);
      await ai.sheet.locator('.dwv-assistant__reply').waitFor({ state: 'detached' });

      await ai.field().fill('half a thought');
      await ai.button('Plan my day').click();
      await ai.proposals().first().waitFor();
      await page.keyboard.press('Escape');
      await ai.sheet.waitFor({ state: 'detached' });
      await ai.open();
      assert.equal(await ai.field().inputValue(), '');
      assert.equal(await ai.proposals().count(), 0);
    },
  },
];
