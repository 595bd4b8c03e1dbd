// What the frame and a page say to each other when the page is chosen and shown. Pages read these
// types; only the frame's page list (pages.ts) knows the pages themselves.
import type { Task } from '../data/types';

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
