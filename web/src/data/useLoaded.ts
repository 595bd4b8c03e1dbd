import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createAnswerOrder } from './answerOrder';

/** Nothing yet, the answer, or a failure. */
export type Loaded<T> = { state: 'loading' } | { state: 'done'; value: T } | { state: 'failed' };

/** The loaded value, or undefined while loading or after a failure. */
export const valueOf = <T,>(loaded: Loaded<T>): T | undefined => (loaded.state === 'done' ? loaded.value : undefined);

async function settle<T>(load: Promise<T>): Promise<Loaded<T>> {
  try {
    return { state: 'done', value: await load };
  } catch {
    return { state: 'failed' };
  }
}

/** A load started ahead of the view that shows it, so the view can draw with its answer at once. */
export interface Prefetched<T> {
  /** Settles with the answer or the failure; never rejects. */
  readonly promise: Promise<Loaded<T>>;
  /** What has arrived so far. */
  readonly loaded: Loaded<T>;
}

/** Starts a load now; hand the result to useLoaded as its first load. */
export function prefetch<T>(load: () => Promise<T>): Prefetched<T> {
  const fetched: { promise: Promise<Loaded<T>>; loaded: Loaded<T> } = { promise: Promise.resolve({ state: 'loading' }), loaded: { state: 'loading' } };
  fetched.promise = settle(load()).then((loaded) => (fetched.loaded = loaded));
  return fetched;
}

export interface LoadedValue<T> {
  loaded: Loaded<T>;
  /** Loads again while the value before stays in view; the answer replaces it unless something newer already did. */
  reload(): Promise<void>;
  /** Puts a value in place at once, for commands that answer it after a change. */
  replace(value: T): void;
}

/**
 * A value a view loads for itself (a card's status, a page's own list): loaded when the view is
 * shown, kept until it is left, and loaded again whenever `follow` changes (pass the task list to
 * follow it; leave it out to load once). Answers are ordered: a load overtaken by a newer answer or
 * by `replace` is dropped. With `first` (read when the view is first drawn), the first load is that
 * one, already under way or answered, so a value that has arrived draws at once.
 */
export function useLoaded<T>(load: () => Promise<T>, { follow, first }: { follow?: unknown; first?: Prefetched<T> } = {}): LoadedValue<T> {
  const [loaded, setLoaded] = useState<Loaded<T>>(() => first?.loaded ?? { state: 'loading' });
  const firstLoad = useRef(first);
  const loader = useRef(load);
  useLayoutEffect(() => {
    loader.current = load;
  });
  const [order] = useState(createAnswerOrder);

  const reload = useCallback(async () => {
    const ticket = order.start();
    const prefetched = firstLoad.current;
    firstLoad.current = undefined;
    const next = await (prefetched ? prefetched.promise : settle(loader.current()));
    if (order.admit(ticket)) setLoaded(next);
  }, [order]);

  const replace = useCallback(
    (value: T) => {
      order.putNow();
      setLoaded({ state: 'done', value });
    },
    [order],
  );

  useEffect(() => {
    void reload();
  }, [reload, follow]);

  return { loaded, reload, replace };
}
