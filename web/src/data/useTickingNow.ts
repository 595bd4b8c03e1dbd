import { useEffect, useState } from 'react';
import { nowSeconds } from './format';

/**
 * The current time in seconds for views that show a running timer. It is a hook: while `active`
 * it re-renders its caller once a second; otherwise nothing ticks and the time is read at each drawing.
 */
export function useTickingNow(active: boolean): number {
  const [ticked, setTicked] = useState(nowSeconds);
  useEffect(() => {
    if (!active) return;
    setTicked(nowSeconds());
    const timer = window.setInterval(() => setTicked(nowSeconds()), 1000);
    return () => window.clearInterval(timer);
  }, [active]);
  return active ? ticked : nowSeconds();
}
