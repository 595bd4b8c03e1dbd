import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';

/** A list fetched ahead of the page that shows it, so the page can draw with it at once. */
export interface Prefetched<T> {
  /** The answer (an empty list when the load failed); never rejects. */
  readonly promise: Promise<T[]>;
  /** The answer once it has arrived, null until then. */
  readonly items: T[] | null;
}

/** Starts a load now; hand the result to useLoadedList as its first load. */
export function prefetch<T>(load: () => Promise<T[]>): Prefetched<T> {
  const fetched: { promise: Promise<T[]>; items: T[] | null } = { promise: Promise.resolve([]), items: null };
  fetched.promise = load().then(
    (items) => (fetched.items = items),
    () => (fetched.items = []),
  );
  return fetched;
}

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
 * a newer load or by `replace` is dropped. With `first` (read when the list is first drawn), the
 * first load is that one, already under way or answered, so a list that has arrived draws at once.
 */
export function useLoadedList<T>(load: () => Promise<T[]>, follow?: unknown, first?: Prefetched<T>): LoadedList<T> {
  const [items, setItems] = useState<T[] | null>(() => first?.items ?? null);
  const firstLoad = useRef(first);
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
    const prefetched = firstLoad.current;
    firstLoad.current = undefined;
    let next: T[];
    try {
      next = await (prefetched ? prefetched.promise : loader.current());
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
