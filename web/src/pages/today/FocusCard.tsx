import { Check, Pause } from 'lucide-react';
import { memo } from 'react';
import { Button } from '../../components/Button';
import { ProgressBar } from '../../components/ProgressBar';
import { PulseDot } from '../../components/PulseDot';
import { TaskMeta } from '../../components/TaskMeta';
import { formatDuration, formatMinutes, trackedNow } from '../../data/format';
import type { Task } from '../../data/types';
import { useTickingNow } from '../../data/useTickingNow';
import { useTaskMethods, useTaskSheet } from '../../frame/AppProvider';

/** The running clock with the estimate after it; it ticks, the rest of the card does not. */
function FocusClock({ task }: { task: Task }) {
  const now = useTickingNow(task.timer_started_at != null);
  const estimate = formatMinutes(task.estimate_minutes);
  return (
    <p className="dwv-focus__clock">
      <span className="dwv-focus__time">{formatDuration(trackedNow(task, now), 'clock')}</span>
      {estimate && <span className="dwv-focus__estimate">of {estimate}</span>}
    </p>
  );
}

/** Tracked time against the estimate; warning-coloured once it runs over. */
function FocusBar({ task, planned }: { task: Task; planned: number }) {
  const now = useTickingNow(task.timer_started_at != null);
  const tracked = trackedNow(task, now);
  return (
    <ProgressBar label="Tracked against the estimate" value={Math.min(tracked, planned)} max={planned} size={6} tone={tracked > planned ? 'warning' : 'accent'} />
  );
}

/** A card for a task whose timer runs: what the user is working on now. */
export const FocusCard = memo(function FocusCard({ task }: { task: Task }) {
  const { toggleTimer, complete } = useTaskMethods();
  const { openTask } = useTaskSheet();
  return (
    <article className="dwv-focus" aria-label={`Working on ${task.title}`}>
      <p className="dwv-focus__label">
        <PulseDot />
        Working on
      </p>
      <button type="button" className="dwv-focus__title" onClick={() => openTask(task)}>
        {task.title}
      </button>
      <TaskMeta task={task} />
      <div className="dwv-focus__foot">
        <FocusClock task={task} />
        <div className="dwv-focus__actions">
          <Button variant="secondary" icon={Pause} onClick={() => void toggleTimer(task.id)}>
            Pause
          </Button>
          <Button variant="primary" icon={Check} onClick={() => void complete(task)}>
            Done
          </Button>
        </div>
      </div>
      {task.estimate_minutes ? <FocusBar task={task} planned={task.estimate_minutes * 60} /> : null}
    </article>
  );
});
