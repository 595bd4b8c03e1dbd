import assert from 'node:assert/strict';
import { join } from 'node:path';
import { ShellPage } from './shellPage.mjs';

export const tests = [
  {
    name: 'screenshot light and dark',
    async run({ page, base, artefacts }) {
      const shell = new ShellPage(page, base);
      await shell.open();
      await shell.waitForShell();
      await page.screenshot({ path: join(artefacts, 'shell-light.png') });
      await page.getByRole('button', { name: 'Dark mode' }).click();
      await page.screenshot({ path: join(artefacts, 'shell-dark.png') });
      assert.equal(await shell.mode(), 'dark');
    },
  },
];
