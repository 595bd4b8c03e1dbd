import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';

/** Nothing yet, the answer, or a failure. */
export type Loaded<T> = { state: 'loading' } | { state: 'done'; value: T } | { state: 'failed' };

/**
 * One value a card shows, loaded when the page is shown. `reload` reads it again while the old
 * value stays in view; an answer overtaken by a newer load is dropped.
 */
export function useLoaded<T>(load: () => Promise<T>): [Loaded<T>, () => Promise<void>] {
  const [loaded, setLoaded] = useState<Loaded<T>>({ state: 'loading' });
  const loader = useRef(load);
  useLayoutEffect(() => {
    loader.current = load;
  });
  const latest = useRef(0);

  const reload = useCallback(async () => {
    const ticket = ++latest.current;
    let next: Loaded<T>;
    try {
      next = { state: 'done', value: await loader.current() };
    } catch {
      next = { state: 'failed' };
    }
    if (ticket === latest.current) setLoaded(next);
  }, []);

  useEffect(() => {
    void reload();
  }, [reload]);

  return [loaded, reload];
}

/** The loaded value, or undefined while loading or after a failure. */
export const valueOf = <T,>(loaded: Loaded<T>): T | undefined => (loaded.state === 'done' ? loaded.value : undefined);
