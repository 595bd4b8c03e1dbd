import { useEffect, useState } from 'react';
import { nowSeconds } from './format';

/**
 * The current time in seconds for views that show a running timer. While `active` it redraws its
 * caller once a second; otherwise nothing ticks. Either way the time is read at each drawing.
 */
export function useTickingNow(active: boolean): number {
  const [, setTicks] = useState(0);
  useEffect(() => {
    if (!active) return;
    const timer = window.setInterval(() => setTicks((n) => n + 1), 1000);
    return () => window.clearInterval(timer);
  }, [active]);
  return nowSeconds();
}
