// Browser tests of the built preview in Debian's headless Chromium. Each test gets a fresh browser
// context; a test that hangs fails at its timeout. Ends with the line "N passed, N failed".
import { existsSync, mkdirSync, readdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { serveStatic } from './server.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const dist = resolve(here, '../../dist');
const artefacts = resolve(here, '../test-results');
const TEST_TIMEOUT_MS = 30_000;
const CHROMIUM = process.env.CHROMIUM_PATH ?? '/usr/bin/chromium';

if (!existsSync(join(dist, 'index.html'))) {
  console.error(`No build in ${dist}; run "npm run build" first.`);
  process.exit(1);
}
mkdirSync(artefacts, { recursive: true });

// Every *.e2e.mjs file beside this one exports its `tests`; each page keeps its own file.
const tests = [];
for (const file of readdirSync(here).filter((f) => f.endsWith('.e2e.mjs')).sort()) {
  const module = await import(join(here, file));
  for (const test of module.tests) tests.push({ ...test, name: `${file.replace('.e2e.mjs', '')}: ${test.name}` });
}

const only = process.argv[2];
const server = await serveStatic(dist);
const browser = await chromium.launch({
  executablePath: CHROMIUM,
  headless: true,
  timeout: 30_000,
  args: [
    '--headless',
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ],
});

let passed = 0;
let failed = 0;
try {
  for (const test of tests) {
    if (only && !test.name.includes(only)) continue;
    const context = await browser.newContext({ viewport: test.viewport ?? { width: 1280, height: 800 }, locale: test.locale });
    context.setDefaultTimeout(10_000);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    let timer;
    try {
      await Promise.race([
        test.run({ page, context, base: server.url, artefacts }),
        new Promise((_, reject) => {
          timer = setTimeout(() => reject(new Error(`timed out after ${TEST_TIMEOUT_MS} ms`)), TEST_TIMEOUT_MS);
        }),
      ]);
      if (errors.length) throw new Error(`uncaught page error: ${errors[0]}`);
      passed++;
      console.log(`ok - ${test.name}`);
    } catch (error) {
      failed++;
      console.log(`not ok - ${test.name}\n  ${String(error?.message ?? error).split('\n').join('\n  ')}`);
      await page.screenshot({ path: join(artefacts, `failed-${test.name.replace(/\W+/g, '-')}.png`) }).catch(() => {});
    } finally {
      clearTimeout(timer);
      await context.close();
    }
  }
} finally {
  await browser.close();
  await server.close();
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed || passed === 0 ? 1 : 0);
