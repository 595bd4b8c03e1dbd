// Taking changes back: the undo keys, the toasts' Undo and History on the Notes page.
import assert from 'node:assert/strict';
import { ShellPage } from './shellPage.mjs';

const todayList = (page) => page.getByRole('region', { name: 'Today' });
const sheetOf = (page) => page.getByRole('dialog', { name: 'Task' });

/** Changes made by the assistant behind the page's back, each batch one change of its own. */
function assistantBatch(page, calls) {
  return page.evaluate((c) => window.__dwvPreview.answer('plan_batch', { source: 'assistant', calls: c }), calls);
}

export const tests = [
  {
    name: 'Ctrl+Z brings a deleted task back whole and Ctrl+Shift+Z deletes it again; in a text field the keys are the field’s',
    async run({ page, base }) {
      const shell = new ShellPage(page, base);
      await shell.open('?demo');
      const title = 'Send the signed lease renewal';
      const row = todayList(page).locator('.dwv-row', { hasText: title });
      await row.getByRole('button', { name: title, exact: true }).click();
      await sheetOf(page).getByRole('textbox', { name: 'Add an update' }).fill('Posted on Monday');
      await sheetOf(page).getByRole('button', { name: 'Add', exact: true }).click();
      await sheetOf(page).getByText('Posted on Monday').waitFor();
      await sheetOf(page).getByRole('button', { name: 'Delete task' }).click();
      await shell.toasts().filter({ hasText: 'Task deleted' }).waitFor();
      await row.waitFor({ state: 'detached' });

      // Typing in a field and undoing it there leaves the plan alone.
      const field = page.getByRole('textbox', { name: 'New task' });
      await field.fill('Half typed');
      await field.press('Control+z');
      await page.waitForTimeout(200);
      assert.equal(await row.count(), 0);
      await field.blur();

      await page.keyboard.press('Control+z');
      await shell.toasts().filter({ hasText: `Undid “Deleted “${title}””` }).waitFor();
      await row.waitFor();
      // Its update came back with it.
      assert.match(await row.locator('.dwv-meta').textContent(), /Overdue · Yesterday/);
      await row.getByRole('button', { name: title, exact: true }).click();
      await sheetOf(page).getByText('Posted on Monday').waitFor();
      await page.keyboard.press('Escape');
      await sheetOf(page).waitFor({ state: 'detached' });

      await page.keyboard.press('Control+Shift+z');
      await shell.toasts().filter({ hasText: `Redid “Deleted “${title}””` }).waitFor();
      await row.waitFor({ state: 'detached' });
      await page.keyboard.press('Control+Shift+z');
      await shell.toasts().filter({ hasText: 'Nothing to redo.' }).waitFor();
    },
  },
  {
    name: 'a card moved on the Board says so, and its Undo puts the card back',
    async run({ page, base }) {
      const shell = new ShellPage(page, base);
      await shell.open('?demo');
      await shell.navButton('Board').click();
      await shell.waitForTitle('Board');
      const title = 'Draft the onboarding checklist';
      const card = page.locator('.dwv-card', { hasText: title });
      const column = (name) => page.getByRole('region', { name, exact: true });
      await card.dragTo(column('Waiting'));
      const toast = shell.toasts().filter({ hasText: 'Moved to Waiting' });
      await toast.getByText(title).waitFor();
      await column('Waiting').locator('.dwv-card', { hasText: title }).waitFor();
      await toast.getByRole('button', { name: 'Undo' }).click();
      await column('To do').locator('.dwv-card', { hasText: title }).waitFor();
      await shell.toasts().filter({ hasText: `Undid “Moved “${title}” to Waiting”` }).waitFor();
    },
  },
  {
    name: 'History lists the assistant’s changes as one run, opens them onto their rows, and undoes them together',
    async run({ page, base }) {
      const shell = new ShellPage(page, base);
      await shell.open('?demo');
      await assistantBatch(page, [{ command: 'plan_create_task', args: { title: 'Book the train', patch: { priority: 'high' } } }]);
      await assistantBatch(page, [
        { command: 'plan_create_task', args: { title: 'Pack the charger' } },
        { command: 'plan_update_task', args: { id: 5, patch: { bucket: 'today' } } },
      ]);
      await shell.navButton('Notes').click();
      await shell.waitForTitle('Notes');
      const history = page.getByRole('region', { name: 'History' });
      const run = history.locator('.dwv-history__group', { has: page.getByRole('button', { name: /^Dayweaver AI · 2 changes · / }) });
      await run.getByRole('button', { name: /^Dayweaver AI/ }).click();
      await history.getByRole('button', { name: /^Added “Pack the charger”/ }).click();
      await history.getByText('Changed “Draft the onboarding checklist”: list').waitFor();
      assert.equal(await history.getByText('Added task “Pack the charger”').count(), 1);

      await run.getByRole('button', { name: 'Undo these changes' }).click();
      await shell.toasts().filter({ hasText: 'Undid 2 changes' }).waitFor();
      await history.getByRole('button', { name: /^You · 1 change · / }).waitFor();
      // The run and each of its entries say they are undone; nothing is left to undo there.
      assert.equal(await run.locator('.dwv-history__head').getByText('Undone').count(), 1);
      assert.equal(await run.locator('.dwv-history__entry').getByText('Undone').count(), 2);
      assert.equal(await run.getByRole('button', { name: 'Undo these changes' }).count(), 0);
      await shell.navButton('Today').click();
      await shell.waitForTitle('Today');
      await todayList(page).getByRole('button', { name: 'Reply to the venue about the workshop date', exact: true }).waitFor();
      assert.equal(await page.getByText('Pack the charger').count(), 0);
      assert.equal(await todayList(page).getByText('Draft the onboarding checklist').count(), 0);
    },
  },
];
