import { ArrowRightLeft, Pencil, Plus, Scissors, Trash2 } from 'lucide-react';
import { useState } from 'react';
import { Button, IconButton } from '../../components/Button';
import { dueLabel, formatDuration } from '../../data/format';
import { planService } from '../../data/planService';
import type { Task, TaskTime, TimeEntry } from '../../data/types';
import { useLoaded } from '../../data/useLoaded';
import { useTaskMethods } from '../../frame/AppProvider';
import { EntryDialog, type EntryEdit } from './EntryDialog';
import { spanText, timeOfDay } from './entryText';
import { useFailureToast } from './useFailureToast';

/**
 * The task's time entries, newest first, each with its day, span and length, to be changed, split,
 * moved to another task or removed; "Add time" adds one by hand. The run of a timer still going is
 * shown first and cannot be changed until the timer stops.
 */
export function TimeEntries({ task }: { task: Task }) {
  const { put, refresh } = useTaskMethods();
  const fail = useFailureToast();
  const entries = useLoaded(() => planService.timeEntries(task.id), { follow: task });
  const [editing, setEditing] = useState<EntryEdit | null>(null);

  /** Puts a change's answer in place: the task everywhere, its entries here. */
  function show(answer: TaskTime) {
    put(answer.task);
    entries.replace(answer);
  }

  async function remove(entry: TimeEntry) {
    try {
      show(await planService.removeTime(task.id, entry.id));
    } catch (error) {
      fail("Couldn't remove the time", error);
    }
  }

  const list = entries.loaded.state === 'done' ? entries.loaded.value.entries : [];
  return (
    <div className="dwv-entries">
      <ul className="dwv-entries__list" aria-label="Time entries">
        {task.timer_started_at != null && (
          <li className="dwv-entries__entry dwv-entries__entry--running">
            <span className="dwv-entries__span">{dueLabel(task.timer_started_at).text} · since {timeOfDay(task.timer_started_at)}</span>
            <span className="dwv-entries__note">Running: stop the timer to change this run.</span>
          </li>
        )}
        {list.map((entry) => (
          <li key={entry.id} className="dwv-entries__entry">
            <span className="dwv-entries__span">{spanText(entry.started_at, entry.ended_at)}</span>
            <span className="dwv-entries__length dwv-tabular">{formatDuration(entry.ended_at - entry.started_at, 'short')}</span>
            <span className="dwv-entries__actions">
              <IconButton icon={Pencil} size="sm" label="Change the time" onClick={() => setEditing({ kind: 'change', entry })} />
              <IconButton icon={Scissors} size="sm" label="Split in two" onClick={() => setEditing({ kind: 'split', entry })} />
              <IconButton icon={ArrowRightLeft} size="sm" label="Move to another task" onClick={() => setEditing({ kind: 'move', entry })} />
              <IconButton icon={Trash2} size="sm" label="Remove the time" onClick={() => void remove(entry)} />
            </span>
          </li>
        ))}
        {entries.loaded.state === 'done' && list.length === 0 && task.timer_started_at == null && (
          <li className="dwv-entries__empty">No time tracked yet.</li>
        )}
      </ul>
      <Button variant="ghost" size="sm" icon={Plus} onClick={() => setEditing({ kind: 'add' })}>
        Add time
      </Button>
      {editing && (
        <EntryDialog
          task={task}
          edit={editing}
          close={() => setEditing(null)}
          done={(answer, moved) => {
            show(answer);
            // The task the time went to has changed too.
            if (moved) void refresh();
            setEditing(null);
          }}
        />
      )}
    </div>
  );
}
