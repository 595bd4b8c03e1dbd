import { useLoaded, type Prefetched } from './useLoaded';

export interface LoadedList<T> {
  /** Null until the first load has answered; an empty list when a load failed. */
  items: T[] | null;
  /** Loads again; the answer replaces the list unless something newer already did. */
  reload(): Promise<void>;
  /** Puts a list in place at once, for commands that answer the whole list after a change. */
  replace(items: T[]): void;
}

const NONE: never[] = [];

/**
 * A page's own copy of a list (quick notes, routines, the activity log), loaded as useLoaded says;
 * a list that could not be read is shown empty.
 */
export function useLoadedList<T>(load: () => Promise<T[]>, follow?: unknown, first?: Prefetched<T[]>): LoadedList<T> {
  const { loaded, reload, replace } = useLoaded(load, { follow, first });
  const items = loaded.state === 'done' ? loaded.value : loaded.state === 'failed' ? NONE : null;
  return { items, reload, replace };
}
