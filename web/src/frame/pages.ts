// The six pages in sidebar order. Each page's code and stylesheet live in its own folder under
// src/pages/ and are fetched the first time the page is shown (or earlier, once the app is idle).
import { CalendarCheck, ChartColumn, Columns3, NotebookPen, RefreshCw, Settings, type LucideIcon } from 'lucide-react';
import { createElement, lazy, useState, type ComponentType } from 'react';
import { NotesVisit } from '../pages/notes/visit';
import type { PageChoice, PageProps, PreparedPage } from './pageProps';

export const pageKeys = ['today', 'board', 'routines', 'reports', 'notes', 'settings'] as const;
export type PageKey = (typeof pageKeys)[number];

type PageModule = Promise<{ default: ComponentType<PageProps> }>;

export interface PageInfo {
  key: PageKey;
  label: string;
  icon: LucideIcon;
  /** Fetches the page's module; the shell calls it early for the start page. */
  load: () => PageModule;
  /** The page; suspends (inside a Suspense boundary) only while its module is still on its way. */
  Component: ComponentType<PageProps>;
  /**
   * Starts what the page needs before it can draw, when it is chosen; the shell keeps the current
   * page on screen until the page is ready, so the window is not drawn twice in between.
   */
  prepare?: (choice: PageChoice) => PreparedPage;
}

/** A page component and the function that loads its module (`fetch`, once per call). */
export function lazyPage(fetch: () => PageModule): Pick<PageInfo, 'load' | 'Component'> {
  let loaded: ComponentType<PageProps> | null = null;
  const load = () =>
    fetch().then((module) => {
      loaded = module.default;
      return module;
    });
  const Lazy = lazy(load);
  // A lazy component suspends on its first render even when its module has already arrived, and
  // React then shows the fallback and reveals the page no sooner than 300 ms later. A page whose
  // module is here is drawn from it directly; the choice is made once per mount, so a page never
  // changes its component (and loses its state) under the user.
  function Component(props: PageProps) {
    const [Page] = useState<ComponentType<PageProps>>(() => loaded ?? Lazy);
    return createElement(Page, props);
  }
  return { load, Component };
}

function page(key: PageKey, label: string, icon: LucideIcon, fetch: () => PageModule, prepare?: PageInfo['prepare']): PageInfo {
  return { key, label, icon, ...lazyPage(fetch), prepare };
}

export const PAGES: readonly PageInfo[] = [
  page('today', 'Today', CalendarCheck, () => import('../pages/today/TodayPage')),
  page('board', 'Board', Columns3, () => import('../pages/board/BoardPage')),
  page('routines', 'Routines', RefreshCw, () => import('../pages/routines/RoutinesPage')),
  page('reports', 'Reports', ChartColumn, () => import('../pages/reports/ReportsPage')),
  page('notes', 'Notes', NotebookPen, () => import('../pages/notes/NotesPage'), ({ tasks }) => new NotesVisit(tasks)),
  page('settings', 'Settings', Settings, () => import('../pages/settings/SettingsPage')),
];

export function isPageKey(key: string): key is PageKey {
  return (pageKeys as readonly string[]).includes(key);
}

/** Any key that names no page shows Today. */
export function pageFor(key: string): PageInfo {
  return PAGES.find((p) => p.key === key) ?? PAGES[0];
}
