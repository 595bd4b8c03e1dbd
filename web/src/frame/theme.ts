// Accent theme and light/dark mode: applied as attributes on the root element (the stylesheet
// does the rest) and remembered in local storage. A store that cannot be read counts as empty; one
// that cannot be written keeps the choice for this run only. index.html applies the stored look
// before the first frame too, and the desktop shell keeps a copy for the boot screen it draws
// before the page is up.
import { useSyncExternalStore } from 'react';
import { callShell, isDesktop } from '../data/bridge';

export const themes = ['cobalt', 'lagoon', 'iris', 'amber'] as const;
export const modes = ['light', 'dark', 'system'] as const;
export type Theme = (typeof themes)[number];
export type Mode = (typeof modes)[number];

export const themeInfo: Record<Theme, { label: string; description: string }> = {
  cobalt: { label: 'Cobalt', description: 'Clear, confident blue (OKLCH hue 262).' },
  lagoon: { label: 'Lagoon', description: 'Deep teal-green (OKLCH hue 178).' },
  iris: { label: 'Iris', description: 'Soft violet (OKLCH hue 292).' },
  amber: { label: 'Amber', description: 'Warm amber with warm greys (OKLCH hue 70).' },
};

const THEME_KEY = 'dwv-theme';
const MODE_KEY = 'dwv-mode';
const DEFAULT_THEME: Theme = 'lagoon';
const DEFAULT_MODE: Mode = 'system';

function read(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function write(key: string, value: string) {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // Storage refused (private mode, quota): the choice still applies until the window closes.
  }
}

const isTheme = (value: unknown): value is Theme => themes.includes(value as Theme);
const isMode = (value: unknown): value is Mode => modes.includes(value as Mode);

let look: { theme: Theme; mode: Mode } = { theme: DEFAULT_THEME, mode: DEFAULT_MODE };
const listeners = new Set<() => void>();

function apply(next: typeof look) {
  look = next;
  document.documentElement.dataset.theme = next.theme;
  document.documentElement.dataset.mode = next.mode;
  listeners.forEach((l) => l());
}

function stored(): { theme: Theme; mode: Mode } {
  const theme = read(THEME_KEY);
  const mode = read(MODE_KEY);
  return { theme: isTheme(theme) ? theme : DEFAULT_THEME, mode: isMode(mode) ? mode : DEFAULT_MODE };
}

/** Hands the stored look to the desktop shell for its next boot screen; a failure only costs that. */
function shareWithShell() {
  if (isDesktop()) callShell('window_store_look', stored()).catch(() => {});
}

/** Reads the stored look and applies it; called once before the first drawing. */
export function initTheme() {
  apply(stored());
  shareWithShell();
}

export function setTheme(theme: Theme, store: boolean) {
  if (!isTheme(theme)) throw new Error(`Unknown theme "${String(theme)}"; expected one of ${themes.join(', ')}.`);
  apply({ ...look, theme });
  if (store) {
    write(THEME_KEY, theme);
    shareWithShell();
  }
}

export function setMode(mode: Mode, store: boolean) {
  if (!isMode(mode)) throw new Error(`Unknown mode "${String(mode)}"; expected one of ${modes.join(', ')}.`);
  apply({ ...look, mode });
  if (store) {
    write(MODE_KEY, mode);
    shareWithShell();
  }
}

function subscribe(listener: () => void) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useTheme() {
  const current = useSyncExternalStore(subscribe, () => look);
  return { theme: current.theme, mode: current.mode, themes, themeInfo, setTheme, setMode };
}

const DARK_QUERY = '(prefers-color-scheme: dark)';

function subscribeSystem(listener: () => void) {
  const query = window.matchMedia?.(DARK_QUERY);
  query?.addEventListener('change', listener);
  return () => query?.removeEventListener('change', listener);
}

/** Whether the look is dark now: the dark mode, or the system mode while the system prefers dark. */
export function useIsDark(): boolean {
  const { mode } = useTheme();
  const systemDark = useSyncExternalStore(subscribeSystem, () => window.matchMedia?.(DARK_QUERY).matches ?? false);
  return mode === 'dark' || (mode === 'system' && systemDark);
}
