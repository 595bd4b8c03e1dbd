import { useCallback, useEffect, useRef, useState } from 'react';
import type { Status } from '../../data/types';
import type { Placement } from './boardView';

/** How long a card moved by keyboard stays still before its column counts as chosen. */
export const REST_MS = 800;

/**
 * Moves of a card by keyboard. Each move shows at once, but the plan hears only of the column where
 * the card comes to rest: once no move has followed for `REST_MS`, or when the focus leaves the
 * card. Passing through In progress on the way to Waiting must not start and stop its timer.
 * `commit` makes the change (when the task is not already there) and settles once it is made or
 * has failed; until then the card stays where it was put.
 */
export function useRestingMoves(commit: (id: number, status: Status) => Promise<unknown>) {
  const [placed, setPlaced] = useState<Placement | null>(null);
  // The placement not yet handed to `commit`; the same object as `placed` while the run lasts.
  const run = useRef<Placement | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const latestCommit = useRef(commit);
  useEffect(() => {
    latestCommit.current = commit;
  }, [commit]);

  const settle = useCallback(() => {
    clearTimeout(timer.current);
    const last = run.current;
    if (!last) return;
    run.current = null;
    // A newer run of the same card keeps its own placement.
    void latestCommit.current(last.id, last.status).finally(() => setPlaced((shown) => (shown === last ? null : shown)));
  }, []);

  const move = useCallback(
    (id: number, status: Status) => {
      if (run.current && run.current.id !== id) settle();
      const placement = { id, status };
      run.current = placement;
      setPlaced(placement);
      clearTimeout(timer.current);
      timer.current = setTimeout(settle, REST_MS);
    },
    [settle],
  );

  useEffect(() => {
    if (!placed) return;
    // The card is drawn anew in its new column and takes the focus back there; the focus landing
    // anywhere else ends the run.
    const focusMoved = (event: FocusEvent) => {
      const card = event.target instanceof Element ? event.target.closest('.dwv-card') : null;
      if (run.current && card?.getAttribute('data-task-id') !== String(run.current.id)) settle();
    };
    document.addEventListener('focusin', focusMoved);
    return () => document.removeEventListener('focusin', focusMoved);
  }, [placed, settle]);

  // Leaving the page ends the run too.
  useEffect(() => settle, [settle]);

  return { placed, move, settle };
}
