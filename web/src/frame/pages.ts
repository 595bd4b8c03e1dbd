// The six pages in sidebar order. Each page's code and stylesheet live in its own folder under
// src/pages/ and are fetched the first time the page is shown (or earlier, once the app is idle).
import { CalendarCheck, ChartColumn, Columns3, NotebookPen, RefreshCw, Settings, type LucideIcon } from 'lucide-react';
import { lazy, type ComponentType, type LazyExoticComponent } from 'react';
import type { Task } from '../data/types';
import { NotesVisit } from '../pages/notes/visit';

export const pageKeys = ['today', 'board', 'routines', 'reports', 'notes', 'settings'] as const;
export type PageKey = (typeof pageKeys)[number];

/** What a page is told when it is shown: what its `prepare` started, if it has one. */
export interface PageProps {
  prepared?: PreparedPage;
}

/** What a page needs before it draws, under way. */
export interface PreparedPage {
  /** Settles when the page is ready to draw; it never rejects. */
  ready: Promise<void>;
}

/** What the shell knows when a page is chosen. */
export interface PageChoice {
  /** The task list as it is at that moment. */
  tasks: readonly Task[] | null;
}

type PageModule = Promise<{ default: ComponentType<PageProps> }>;

export interface PageInfo {
  key: PageKey;
  label: string;
  icon: LucideIcon;
  /** Fetches the page's module; the shell calls it early for the start page. */
  load: () => PageModule;
  Component: LazyExoticComponent<ComponentType<PageProps>>;
  /**
   * Starts what the page needs before it can draw, when it is chosen; the shell keeps the current
   * page on screen until the page is ready, so the window is not drawn twice in between.
   */
  prepare?: (choice: PageChoice) => PreparedPage;
}

function page(key: PageKey, label: string, icon: LucideIcon, load: () => PageModule, prepare?: PageInfo['prepare']): PageInfo {
  return { key, label, icon, load, Component: lazy(load), prepare };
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
