import { ChevronRight, History } from 'lucide-react';
import { memo, useId, useMemo, useState } from 'react';
import { Button } from '../../components/Button';
import { Chip } from '../../components/Chip';
import { EmptyState } from '../../components/EmptyState';
import { Panel } from '../../components/Panel';
import { Spinner } from '../../components/Spinner';
import { planService } from '../../data/planService';
import type { HistoryEntry } from '../../data/types';
import type { Prefetched } from '../../data/useLoaded';
import { useLoadedList } from '../../data/useLoadedList';
import { product } from '../../product';
import { usePlanLoads, useTaskMethods, useTasks } from '../../frame/AppProvider';
import { groupDetails, groupHistory, HISTORY_ENTRIES, undoableIds, whenLabel, type HistoryGroup } from './history';

/** The rows one entry changed, asked for when the entry is first opened. */
function ChangeLines({ id }: { id: number }) {
  const lines = useLoadedList(() => planService.historyChanges(id));
  if (lines.items == null) return <Spinner size="sm" label="Loading the changes" />;
  if (lines.items.length === 0) return <p className="dwv-history__none">No details kept for this change.</p>;
  return (
    <ul className="dwv-history__lines">
      {lines.items.map((line, i) => (
        <li key={i}>{line}</li>
      ))}
    </ul>
  );
}

function Entry({ entry }: { entry: HistoryEntry }) {
  const [open, setOpen] = useState(false);
  const lines = useId();
  return (
    <li className="dwv-history__entry" data-undone={entry.undone || undefined}>
      <button type="button" className="dwv-history__toggle" aria-expanded={open} aria-controls={lines} onClick={() => setOpen(!open)}>
        <ChevronRight size={14} aria-hidden="true" className="dwv-history__chevron" />
        <span className="dwv-history__summary">{entry.summary}</span>
        <span className="dwv-history__when">{whenLabel(entry.at)}</span>
      </button>
      {entry.undone && <Chip>Undone</Chip>}
      <div id={lines} hidden={!open} className="dwv-history__details">
        {open && <ChangeLines id={entry.id} />}
      </div>
    </li>
  );
}

const Group = memo(function Group({ group }: { group: HistoryGroup }) {
  const { undo } = useTaskMethods();
  const [open, setOpen] = useState(false);
  const [busy, setBusy] = useState(false);
  // What stood in the way of the last "Undo these changes", until the user decides.
  const [blocked, setBlocked] = useState<string | null>(null);
  const ids = undoableIds(group);
  const entries = useId();

  async function undoGroup(skipConflicts: boolean) {
    setBusy(true);
    const outcome = await undo({ ids, skipConflicts });
    setBusy(false);
    setBlocked(outcome && outcome.undone.length === 0 ? outcome.blocked : null);
  }

  return (
    <li className="dwv-history__group">
      <div className="dwv-history__head">
        <button type="button" className="dwv-history__toggle" aria-expanded={open} aria-controls={entries} onClick={() => setOpen(!open)}>
          <ChevronRight size={16} aria-hidden="true" className="dwv-history__chevron" />
          <span className="dwv-history__label">
            {`${group.name} · `}
            <span className="dwv-history__details-text">{groupDetails(group)}</span>
          </span>
        </button>
        {ids.length > 0 ? (
          <Button size="sm" busy={busy} onClick={() => void undoGroup(false)}>
            Undo these changes
          </Button>
        ) : (
          <Chip>Undone</Chip>
        )}
      </div>
      {blocked && (
        <div className="dwv-history__blocked" role="alert">
          <p>{blocked}</p>
          <div className="dwv-history__choices">
            <Button size="sm" variant="primary" busy={busy} onClick={() => void undoGroup(true)}>
              Undo the rest
            </Button>
            <Button size="sm" variant="ghost" onClick={() => setBlocked(null)}>
              Keep as is
            </Button>
          </div>
        </div>
      )}
      <ol id={entries} hidden={!open} className="dwv-history__entries">
        {open && group.entries.map((entry) => <Entry key={entry.id} entry={entry} />)}
      </ol>
    </li>
  );
});

/**
 * Every change to the plan, newest first, in runs by who made it (you, the assistant, an AI client,
 * routines...), each run undone as a whole. Loaded again with every change the page hears of;
 * `follow` stands for the changes made on this page that the task list does not show.
 */
export function HistoryPanel({ first, follow }: { first?: Prefetched<HistoryEntry[]>; follow: unknown }) {
  const { tasks } = useTasks();
  const loads = usePlanLoads();
  const changed = useMemo(() => ({ tasks, loads, follow }), [tasks, loads, follow]);
  const history = useLoadedList(() => planService.history(HISTORY_ENTRIES), changed, first);
  const groups = useMemo(() => groupHistory(history.items ?? []), [history.items]);

  return (
    <Panel title="History" className="dwv-notes__history">
      {history.items?.length === 0 && (
        <EmptyState icon={History} title="No changes yet" description={`What you, ${product.aiName} and other AI clients change shows up here, ready to be taken back.`} />
      )}
      {groups.length > 0 && (
        <ol className="dwv-history">
          {groups.map((group) => (
            <Group key={group.key} group={group} />
          ))}
        </ol>
      )}
    </Panel>
  );
}
