import { useSyncExternalStore } from 'react';
import { nowSeconds } from './format';

// One clock for every view that shows a running timer, so they all redraw in the same commit once
// a second, and nothing ticks while no view asks for it.
const listeners = new Set<() => void>();
let timer: number | undefined;

function subscribe(listener: () => void) {
  listeners.add(listener);
  timer ??= window.setInterval(() => listeners.forEach((l) => l()), 1000);
  return () => {
    listeners.delete(listener);
    if (listeners.size === 0) {
      window.clearInterval(timer);
      timer = undefined;
    }
  };
}

const idle = () => () => {};

/**
 * The current time in seconds for views that show a running timer. While `active` it redraws its
 * caller once a second; otherwise nothing ticks and the time is read at each drawing.
 */
export function useTickingNow(active: boolean): number {
  const ticked = useSyncExternalStore(active ? subscribe : idle, nowSeconds);
  return active ? ticked : nowSeconds();
}
