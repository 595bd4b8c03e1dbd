import { useCallback, useLayoutEffect, useMemo, useState, useSyncExternalStore } from 'react';

/** Lists up to this long are drawn whole; longer ones draw only what is near the window's view. */
export const WINDOW_FROM = 60;
/** How far beyond the view items are drawn, so scrolling and Tab find them already there. */
const OVERSCAN = 320;
/** The view's position is followed in steps this large; smaller than the overscan, so no gap shows. */
const STEP = 160;

type Key = string | number;

interface View {
  /** Top of the view, measured from the list's top edge, in steps. */
  top: number;
  height: number;
  /** Bumped whenever a drawn item's measured height changes. */
  measured: number;
}

/**
 * Follows where one list stands in the window's view and how tall its drawn items are. The page
 * scrolls as a whole, so the view is the window's.
 */
class ListView {
  list: HTMLElement | null = null;
  heights = new Map<Key, number>();
  keyOf = new WeakMap<Element, Key>();
  view: View = { top: 0, height: typeof window === 'undefined' ? 800 : window.innerHeight, measured: 0 };
  private listeners = new Set<() => void>();
  private resizes: ResizeObserver | null = null;

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    if (this.listeners.size === 1) {
      window.addEventListener('scroll', this.follow, { passive: true });
      window.addEventListener('resize', this.follow);
      if (typeof ResizeObserver !== 'undefined') {
        this.resizes = new ResizeObserver(this.measure);
        this.resizes.observe(document.body);
      }
      this.observe();
      this.follow();
    }
    return () => {
      this.listeners.delete(listener);
      if (this.listeners.size > 0) return;
      window.removeEventListener('scroll', this.follow);
      window.removeEventListener('resize', this.follow);
      this.resizes?.disconnect();
      this.resizes = null;
    };
  };

  snapshot = () => this.view;

  attach = (element: HTMLElement | null) => {
    this.list = element;
  };

  private change(next: Partial<View>) {
    this.view = { ...this.view, ...next };
    this.listeners.forEach((l) => l());
  }

  follow = () => {
    if (!this.list) return;
    const top = Math.floor(-this.list.getBoundingClientRect().top / STEP) * STEP;
    const height = window.innerHeight;
    if (top !== this.view.top || height !== this.view.height) this.change({ top, height });
  };

  private measure = (entries: ResizeObserverEntry[]) => {
    let changed = false;
    for (const entry of entries) {
      if (entry.target === document.body) {
        // The page grew or shrank: a fold or a notice above may have moved the list.
        this.follow();
        continue;
      }
      const key = this.keyOf.get(entry.target);
      if (key === undefined || !entry.target.isConnected) {
        this.resizes?.unobserve(entry.target);
        continue;
      }
      const height = entry.borderBoxSize?.[0]?.blockSize ?? (entry.target as HTMLElement).offsetHeight;
      if (this.heights.get(key) !== height) {
        this.heights.set(key, height);
        changed = true;
      }
    }
    if (changed) this.change({ measured: this.view.measured + 1 });
  };

  /** Watches the sizes of the items drawn now (the list's children), whose keys are `keys`. */
  observe(keys: readonly Key[] = []) {
    if (!this.list || !this.resizes) return;
    const drawn = this.list.children;
    for (let i = 0; i < drawn.length; i++) {
      const key = keys[i];
      if (key === undefined) continue;
      this.keyOf.set(drawn[i], key);
      this.resizes.observe(drawn[i]);
    }
  }

  /** Scrolls the window, when needed, so that the item at `offset` in the list is in view. */
  reveal(offset: number, height: number) {
    if (!this.list) return;
    const top = this.list.getBoundingClientRect().top + offset;
    if (top >= 0 && top + height <= window.innerHeight) return;
    window.scrollBy({ top: top - Math.max(0, (window.innerHeight - height) / 2), behavior: 'instant' });
    this.follow();
  }
}

export interface ListWindow {
  /** The callback ref for the element whose children are the drawn items, and nothing else. */
  attach: (element: HTMLElement | null) => void;
  /** Items from `start` up to `end` (not included) are drawn. */
  start: number;
  end: number;
  /** Padding that stands in for the items not drawn, above and below. */
  style: { paddingTop: number; paddingBottom: number } | undefined;
  /** Brings the item with `key` into view (scrolling the window) so that it is drawn. */
  reveal: (key: Key) => void;
}

/**
 * Draws a long list of items of varying height as a window onto it: only the items near the view,
 * with padding for the rest, so a list of thousands draws as fast as a screenful. Heights are
 * measured once drawn and estimated until then: `estimate` is one height for all, or each item's by
 * its index. `gap` is the space between items (the list's gap). Lists up to `drawnWhole` items long
 * are drawn whole: a few tall items (groups of rows) are worth windowing where short rows are not.
 */
export function useWindowedList(
  keys: readonly Key[],
  estimate: number | ((index: number) => number),
  gap: number,
  drawnWhole = WINDOW_FROM,
): ListWindow {
  const [view] = useState(() => new ListView());
  const windowed = keys.length > drawnWhole;
  const { top, height, measured } = useSyncExternalStore(windowed ? view.subscribe : idle, view.snapshot, view.snapshot);

  // Where each item starts, measured from the list's top edge; the last entry is the full height.
  const offsets = useMemo(() => {
    const result = new Float64Array(keys.length + 1);
    const guess = typeof estimate === 'number' ? () => estimate : estimate;
    for (let i = 0; i < keys.length; i++) result[i + 1] = result[i] + (view.heights.get(keys[i]) ?? guess(i)) + gap;
    return result;
    // `measured` changes whenever the heights do.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [keys, estimate, gap, measured, view]);

  let start = 0;
  let end = keys.length;
  if (windowed) {
    const from = top - OVERSCAN;
    const to = top + STEP + height + OVERSCAN;
    while (start < keys.length && offsets[start + 1] < from) start++;
    end = start;
    while (end < keys.length && offsets[end] < to) end++;
  }

  useLayoutEffect(() => {
    if (!windowed) return;
    view.observe(keys.slice(start, end));
  });

  const reveal = useCallback(
    (key: Key) => {
      const index = keys.indexOf(key);
      if (index >= 0) view.reveal(offsets[index], offsets[index + 1] - offsets[index] - gap);
    },
    [keys, offsets, gap, view],
  );

  const style = windowed ? { paddingTop: offsets[start], paddingBottom: offsets[keys.length] - offsets[end] } : undefined;
  return { attach: view.attach, start, end, style, reveal };
}

const idle = () => () => {};
