/// <reference types="vitest/config" />
import { defineConfig } from 'vite';

// The desktop shell embeds ../dist; during development it loads the dev server on 1420.
export default defineConfig({
  base: './',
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
