import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { initTheme, setMode, setTheme, type Mode, type Theme } from './theme';

const root = document.documentElement;

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe('theme start-up', () => {
  it.each([
    ['nothing stored', null, null, 'lagoon', 'system'],
    ['valid values', 'iris', 'dark', 'iris', 'dark'],
    ['unknown values', 'mauve', 'dim', 'lagoon', 'system'],
    ['wrong case', 'Cobalt', 'LIGHT', 'lagoon', 'system'],
  ])('%s', (_, theme, mode, wantTheme, wantMode) => {
    if (theme) localStorage.setItem('dwv-theme', theme);
    if (mode) localStorage.setItem('dwv-mode', mode);
    initTheme();
    expect([root.dataset.theme, root.dataset.mode]).toEqual([wantTheme, wantMode]);
    // The script in index.html, which applies the look before the first drawing, agrees.
    const page = readFileSync(resolve(import.meta.dirname, '../../index.html'), 'utf8');
    const early = page.match(/<script>([\s\S]*?)<\/script>/)![1];
    Object.assign(root.dataset, { theme: 'lagoon', mode: 'system' });
    new Function(early)();
    expect([root.dataset.theme, root.dataset.mode]).toEqual([wantTheme, wantMode]);
  });

  it('treats an unreadable store as nothing stored', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    initTheme();
    expect([root.dataset.theme, root.dataset.mode]).toEqual(['lagoon', 'system']);
  });
});

describe('choosing', () => {
  it('applies and stores a choice', () => {
    setTheme('amber', true);
    setMode('light', true);
    expect([root.dataset.theme, root.dataset.mode]).toEqual(['amber', 'light']);
    expect([localStorage.getItem('dwv-theme'), localStorage.getItem('dwv-mode')]).toEqual(['amber', 'light']);
  });

  it('still applies a choice the store refuses to keep', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(() => setMode('dark', true)).not.toThrow();
    expect(root.dataset.mode).toBe('dark');
  });

  it('throws for an unknown value, naming it and the allowed ones', () => {
    expect(() => setTheme('mauve' as Theme, true)).toThrow('Unknown theme "mauve"; expected one of cobalt, lagoon, iris, amber.');
    expect(() => setMode('dim' as Mode, true)).toThrow('Unknown mode "dim"; expected one of light, dark, system.');
  });
});

describe('the desktop shell\'s copy for its boot screen', () => {
  afterEach(() => delete window.__DAYWEAVER__);

  it('gets the stored look at start and after each stored choice, never a preview', () => {
    const invoke = vi.fn().mockResolvedValue(null);
    window.__DAYWEAVER__ = { invoke, listen: vi.fn() };
    localStorage.setItem('dwv-theme', 'iris');
    initTheme();
    setMode('dark', false);
    setTheme('amber', true);
    setMode('dark', true);
    expect(invoke.mock.calls).toEqual([
      ['window_store_look', { theme: 'iris', mode: 'system' }],
      ['window_store_look', { theme: 'amber', mode: 'system' }],
      ['window_store_look', { theme: 'amber', mode: 'dark' }],
    ]);
  });

  it('costs nothing but the copy when the shell refuses it', async () => {
    window.__DAYWEAVER__ = { invoke: vi.fn().mockRejectedValue('not allowed'), listen: vi.fn() };
    expect(() => initTheme()).not.toThrow();
    await Promise.resolve();
    expect(root.dataset.theme).toBe('lagoon');
  });
});
