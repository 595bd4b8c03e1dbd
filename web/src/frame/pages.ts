import { CalendarCheck, ChartColumn, Columns3, NotebookPen, RefreshCw, Settings, type LucideIcon } from 'lucide-react';

export type PageKey = 'today' | 'board' | 'routines' | 'reports' | 'notes' | 'settings';

export interface PageInfo {
  key: PageKey;
  label: string;
  icon: LucideIcon;
}

/** The six pages in sidebar order. */
export const PAGES: readonly PageInfo[] = [
  { key: 'today', label: 'Today', icon: CalendarCheck },
  { key: 'board', label: 'Board', icon: Columns3 },
  { key: 'routines', label: 'Routines', icon: RefreshCw },
  { key: 'reports', label: 'Reports', icon: ChartColumn },
  { key: 'notes', label: 'Notes', icon: NotebookPen },
  { key: 'settings', label: 'Settings', icon: Settings },
];

/** Any key that names no page shows Today. */
export function pageFor(key: string): PageInfo {
  return PAGES.find((p) => p.key === key) ?? PAGES[0];
}
