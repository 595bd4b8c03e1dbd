import { chromium } from 'playwright-core';
import { serveStatic } from './server.mjs';
const server = await serveStatic('/work/main/dist');
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox','--disable-gpu'] });
const page = await browser.newPage();
await page.addInitScript(() => {
  window.__seen = {};
  new MutationObserver(() => {
    const seen = window.__seen;
    if (!seen.spinner && document.querySelector('[role="status"]')) seen.spinner = performance.now();
    if (!seen.shell && document.querySelector('nav[aria-label="Pages"]')) seen.shell = performance.now();
  }).observe(document, { childList: true, subtree: true });
});
for (let i = 0; i < 4; i++) {
  await page.goto(server.url + '/?demo');
  await page.waitForFunction(() => performance.getEntriesByName('dwv-shell-drawn').length > 0);
  console.log(await page.evaluate(() => {
    const n = performance.getEntriesByType('navigation')[0];
    const r = performance.getEntriesByType('resource').map(e => [e.name.split('/').pop(), Math.round(e.startTime), Math.round(e.responseEnd)]);
    return JSON.stringify({ resp: Math.round(n.responseEnd), dcl: Math.round(n.domContentLoadedEventEnd), r, seen: window.__seen, drawn: Math.round(performance.getEntriesByName('dwv-shell-drawn')[0].startTime), fcp: performance.getEntriesByName('first-contentful-paint')[0]?.startTime });
  }));
}
await browser.close(); await server.close();
