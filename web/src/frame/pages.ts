// The six pages in sidebar order. Each page's code and stylesheet live in its own folder under
// src/pages/ and are fetched the first time the page is shown.
import { CalendarCheck, ChartColumn, Columns3, NotebookPen, RefreshCw, Settings, type LucideIcon } from 'lucide-react';
import { lazy, type ComponentType, type LazyExoticComponent } from 'react';

export const pageKeys = ['today', 'board', 'routines', 'reports', 'notes', 'settings'] as const;
export type PageKey = (typeof pageKeys)[number];

type PageModule = Promise<{ default: ComponentType }>;

export interface PageInfo {
  key: PageKey;
  label: string;
  icon: LucideIcon;
  /** Fetches the page's module; the shell calls it early for the start page. */
  load: () => PageModule;
  Component: LazyExoticComponent<ComponentType>;
}

function page(key: PageKey, label: string, icon: LucideIcon, load: () => PageModule): PageInfo {
  return { key, label, icon, load, Component: lazy(load) };
}

export const PAGES: readonly PageInfo[] = [
  page('today', 'Today', CalendarCheck, () => import('../pages/today/TodayPage')),
  page('board', 'Board', Columns3, () => import('../pages/board/BoardPage')),
  page('routines', 'Routines', RefreshCw, () => import('../pages/routines/RoutinesPage')),
  page('reports', 'Reports', ChartColumn, () => import('../pages/reports/ReportsPage')),
  page('notes', 'Notes', NotebookPen, () => import('../pages/notes/NotesPage')),
  page('settings', 'Settings', Settings, () => import('../pages/settings/SettingsPage')),
];

export function isPageKey(key: string): key is PageKey {
  return (pageKeys as readonly string[]).includes(key);
}

/** Any key that names no page shows Today. */
export function pageFor(key: string): PageInfo {
  return PAGES.find((p) => p.key === key) ?? PAGES[0];
}
