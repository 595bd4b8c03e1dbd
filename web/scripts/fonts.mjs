// Cuts the two typefaces down to what the interface writes: Latin letters with their accents, the
// typographic punctuation it uses, and (for Inter) the weights 400 to 700. The cut files go to
// src/styles/fonts/, where the stylesheet picks them up and the build copies them to dist/.
// Skips the work when the files are newer than this script and the packages.
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import subsetFont from 'subset-font';

const web = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const out = join(web, 'src/styles/fonts');

const range = (from, to) => Array.from({ length: to - from + 1 }, (_, i) => String.fromCodePoint(from + i)).join('');
// Basic Latin, Latin-1, and the dashes, quotes, ellipsis, bullet, arrows and signs the texts use.
const TEXT = range(0x20, 0x7e) + range(0xa0, 0xff) + '–—‘’“”…•→←↑↓−€™';

const fonts = [
  {
    source: '@fontsource-variable/inter/files/inter-latin-wght-normal.woff2',
    target: 'inter.woff2',
    // Tabular figures for clocks and counts; the rest are the defaults the browser applies.
    options: { variationAxes: { wght: { min: 400, max: 700 } }, layoutFeatures: ['kern', 'liga', 'calt', 'ccmp', 'locl', 'mark', 'mkmk', 'tnum'] },
  },
  {
    source: '@fontsource/jetbrains-mono/files/jetbrains-mono-latin-400-normal.woff2',
    target: 'jetbrains-mono.woff2',
    // No ligatures: a command line must show the characters typed.
    options: { layoutFeatures: ['kern', 'ccmp', 'locl', 'mark', 'mkmk'] },
  },
];

mkdirSync(out, { recursive: true });
const script = statSync(fileURLToPath(import.meta.url)).mtimeMs;
for (const font of fonts) {
  const source = join(web, 'node_modules', font.source);
  const target = join(out, font.target);
  if (existsSync(target) && statSync(target).mtimeMs > Math.max(script, statSync(source).mtimeMs)) continue;
  const cut = await subsetFont(readFileSync(source), TEXT, { targetFormat: 'woff2', ...font.options });
  writeFileSync(target, cut);
  console.log(`fonts: ${font.target} ${(cut.length / 1024).toFixed(1)} KB`);
}
