import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';

export interface LoadedList<T> {
  /** Null until the first load has answered; an empty list when a load failed. */
  items: T[] | null;
  /** Loads again; the answer replaces the list unless something newer already did. */
  reload(): Promise<void>;
  /** Puts a list in place at once, for commands that answer the whole list after a change. */
  replace(items: T[]): void;
}

/**
 * A page's own copy of a list (quick notes, routines, the activity log): loaded when the page is
 * shown, kept until the page is left, and loaded again whenever `follow` changes (pass the task
 * list to follow it; leave it out to load once). Answers are ordered: a load that was overtaken by
 * a newer load or by `replace` is dropped.
 */
export function useLoadedList<T>(load: () => Promise<T[]>, follow?: unknown): LoadedList<T> {
  const [items, setItems] = useState<T[] | null>(null);
  const loader = useRef(load);
  useLayoutEffect(() => {
    loader.current = load;
  });
  const order = useRef({ started: 0, applied: 0 });

  const put = useCallback((ticket: number, next: T[]) => {
    if (ticket < order.current.applied) return;
    order.current.applied = ticket;
    setItems(next);
  }, []);

  const reload = useCallback(async () => {
    const ticket = ++order.current.started;
    let next: T[];
    try {
      next = await loader.current();
    } catch {
      next = [];
    }
    put(ticket, next);
  }, [put]);

  const replace = useCallback((next: T[]) => put(++order.current.started, next), [put]);

  useEffect(() => {
    void reload();
  }, [reload, follow]);

  return { items, reload, replace };
}
