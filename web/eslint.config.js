// Lint for the front end: JavaScript's and TypeScript's recommended rules, the rules of React's
// hooks and the direction of imports between the source folders. Run by `npm run lint` and by
// `make test`.
import { readdirSync } from 'node:fs';
import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

// The source folders' layers. `data` (the bridge, the services, the task store, formatting) is at
// the bottom and tells the user things through callbacks (`data/notice.ts`); `shell` (the
// desktop's own functions) and `components` (pieces that are told what to do by props and
// callbacks) build on it alone; pages and sheets use all of those and the frame's hooks; the frame
// puts the pages and sheets together. Pages and sheets never reach into one another: what two of
// them share moves down into a lower folder. Tests assemble the layers and are left out.
const subfolders = (name) =>
  readdirSync(new URL(`./src/${name}`, import.meta.url), { withFileTypes: true })
    .filter((entry) => entry.isDirectory())
    .map((entry) => entry.name);
/** Matches an import of one of `folders` of src/ from a file below src/. */
const into = (folders) => `^(\\.\\./)+(${folders.join('|')})(/|$)`;
/** The same for the sibling folders of `name` inside `folder`, reached from inside `folder/name`. */
const beside = (folder, name) => {
  const others = subfolders(folder).filter((other) => other !== name);
  return `^(\\.\\./)+(${folder}/)?(${others.join('|')})(/|$)`;
};
const restrict = (files, forbidden) => ({
  files,
  ignores: ['**/*.test.{ts,tsx}'],
  rules: {
    'no-restricted-imports': ['error', { patterns: forbidden.map(([regex, message]) => ({ regex, message })) }],
  },
});
const layers = [
  restrict(['src/data/**'], [[into(['frame', 'pages', 'sheets', 'components', 'shell']), 'data is the bottom layer: hand what it has to say or start to a callback']]),
  restrict(['src/shell/**'], [[into(['frame', 'pages', 'sheets', 'components']), 'the shell builds on data alone: take what it needs as callbacks']]),
  restrict(['src/components/**'], [[into(['frame', 'pages', 'sheets', 'shell']), 'a component is told what to do by props and callbacks from the page or frame that draws it']]),
  ...subfolders('pages').map((page) =>
    restrict([`src/pages/${page}/**`], [
      [beside('pages', page), 'pages never import each other: move what they share to components or data'],
      [into(['sheets']), 'pages never import the sheets: the frame shows them'],
    ]),
  ),
  ...subfolders('sheets').map((sheet) =>
    restrict([`src/sheets/${sheet}/**`], [
      [beside('sheets', sheet), 'sheets never import each other: move what they share to components or data'],
      [into(['pages']), 'sheets never import the pages'],
    ]),
  ),
];

export default tseslint.config(
  { ignores: ['node_modules', 'test-results'] },
  {
    files: ['**/*.{ts,tsx}'],
    extends: [js.configs.recommended, ...tseslint.configs.recommended, reactHooks.configs.flat.recommended],
    languageOptions: { globals: globals.browser },
    rules: {
      // Arguments a signature names but an implementation does not read are fine when marked.
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
  ...layers,
  {
    files: ['**/*.{js,mjs}'],
    extends: [js.configs.recommended],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
);
