// What the Notes page needs before it draws, fetched as soon as the page is chosen: the page then
// draws once, with its lists, instead of drawing empty panels and filling them a moment later.
import { planService } from '../../data/planService';
import type { Activity, HistoryEntry, QuickNote, Task } from '../../data/types';
import { prefetch, type Prefetched } from '../../data/useLoaded';
import type { PreparedPage } from '../../frame/pageProps';
import { HISTORY_ENTRIES } from './history';

/** The activity panel shows this many of the newest lines. */
export const ACTIVITY_LINES = 60;

/** Lists slower than this do not hold the page back: it shows, and they fill in when they arrive. */
export const WAIT_FOR_LISTS_MS = 100;

export class NotesVisit implements PreparedPage {
  readonly notes: Prefetched<QuickNote[]> = prefetch(planService.notes);
  readonly activity: Prefetched<Activity[]> = prefetch(() => planService.activity(ACTIVITY_LINES));
  readonly history: Prefetched<HistoryEntry[]> = prefetch(() => planService.history(HISTORY_ENTRIES));
  /** Settles when the lists have answered, or when waiting for them is no longer worth it. */
  readonly ready: Promise<void>;

  /** `tasks` is the task list as it was when the activity was fetched. */
  constructor(readonly tasks: readonly Task[] | null) {
    const answered = Promise.all([this.notes.promise, this.activity.promise, this.history.promise]);
    this.ready = Promise.race([answered, new Promise((resolve) => setTimeout(resolve, WAIT_FOR_LISTS_MS))]).then(() => {});
  }
}
