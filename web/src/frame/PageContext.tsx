import { createContext, useContext } from 'react';
import type { PageKey } from './pages';

export interface PageContextValue {
  page: PageKey;
  /** Shows a page (an unknown key shows Today) and closes the drawer. */
  go(key: string): void;
}

export const PageContext = createContext<PageContextValue | null>(null);

export function usePage(): PageContextValue {
  const value = useContext(PageContext);
  if (!value) throw new Error('usePage must be used inside the shell');
  return value;
}
