/// <reference types="vitest/config" />
import { defineConfig, type Plugin } from 'vite';

// The page's first frame is its boot screen, drawn from index.html and the style sheet alone.
// Left as the usual module script, the app's script (React and the frame, about 300 KB) is parsed
// and run before that frame whenever it has arrived first, and the window then waits for it.
// So the script is fetched at once (modulepreload) but run only once the boot screen has been
// drawn: after two frames, or at once in a page that is not shown (it draws no frames).
export function runAfterFirstFrame(): Plugin {
  return {
    name: 'dwv-run-after-first-frame',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(html) {
        const entry = /<script type="module" crossorigin src="([^"]+)"><\/script>/;
        const found = html.match(entry);
        if (!found) throw new Error('index.html has no module script to run after the first frame');
        const src = JSON.stringify(found[1]);
        const loader = [
          '<script>',
          '      (function () {',
          '        var started = false;',
          `        var start = function () { if (!started) { started = true; import(${src}); } };`,
          "        if (document.visibilityState !== 'visible') return start();",
          '        requestAnimationFrame(function () { requestAnimationFrame(function () { setTimeout(start); }); });',
          '        setTimeout(start, 1000);',
          '      })();',
          '    </script>',
        ].join('\n');
        return html.replace(entry, `<link rel="modulepreload" crossorigin href="${found[1]}">`).replace('</body>', `  ${loader}\n  </body>`);
      },
    },
  };
}

// The desktop shell embeds ../dist; during development it loads the dev server on 1420.
export default defineConfig({
  base: './',
  plugins: [runAfterFirstFrame()],
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    target: 'es2022',
    rolldownOptions: {
      onwarn(warning, warn) {
        // Libraries mark their modules "use client" for server rendering, which this app has none of.
        if (warning.code === 'MODULE_LEVEL_DIRECTIVE') return;
        warn(warning);
      },
    },
  },
  server: { port: 1420, strictPort: true },
  preview: { port: 1420, strictPort: true },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['src/testSetup.ts'],
    // A zone with daylight saving, so that the date helpers are exercised across its switches.
    env: { TZ: 'America/New_York' },
  },
});
