import { ChevronDown, ChevronUp, Pause, Play } from 'lucide-react';
import { useState } from 'react';
import { Button } from '../../components/Button';
import { ProgressBar } from '../../components/ProgressBar';
import { formatDuration, formatMinutes, trackedNow } from '../../data/format';
import type { Task } from '../../data/types';
import { useTickingNow } from '../../data/useTickingNow';
import { useTaskMethods } from '../../frame/AppProvider';
import { TimeEntries } from './TimeEntries';

/** The tracked time: with the bar below, the only parts of the sheet that tick. */
function TimerReading({ task }: { task: Task }) {
  const running = task.timer_started_at != null;
  const now = useTickingNow(running);
  return (
    <p className="dwv-timer__reading">
      <span className="dwv-timer__time">{formatDuration(trackedNow(task, now), running ? 'clock' : 'short')}</span>
      {task.estimate_minutes ? <span className="dwv-timer__planned">of {formatMinutes(task.estimate_minutes)} planned</span> : null}
    </p>
  );
}

function TimerBar({ task, planned }: { task: Task; planned: number }) {
  const now = useTickingNow(task.timer_started_at != null);
  return <ProgressBar label="Tracked against the estimate" value={Math.min(trackedNow(task, now), planned)} max={planned} size={6} />;
}

export function TimerCard({ task }: { task: Task }) {
  const { toggleTimer } = useTaskMethods();
  const running = task.timer_started_at != null;
  const [entriesShown, setEntriesShown] = useState(false);
  return (
    <section className={`dwv-timer${running ? ' dwv-timer--running' : ''}`} aria-label="Timer">
      <div className="dwv-timer__row">
        <div>
          <p className="dwv-timer__label">{running ? 'Timer running' : 'Time tracked'}</p>
          <TimerReading task={task} />
        </div>
        {task.status !== 'done' && (
          <Button variant={running ? 'secondary' : 'primary'} icon={running ? Pause : Play} onClick={() => void toggleTimer(task.id)}>
            {running ? 'Pause' : 'Start'}
          </Button>
        )}
      </div>
      {task.estimate_minutes ? <TimerBar task={task} planned={task.estimate_minutes * 60} /> : null}
      <Button
        variant="ghost"
        size="sm"
        icon={entriesShown ? ChevronUp : ChevronDown}
        aria-expanded={entriesShown}
        className="dwv-timer__entries-toggle"
        onClick={() => setEntriesShown((shown) => !shown)}
      >
        Time entries
      </Button>
      {entriesShown && <TimeEntries task={task} />}
    </section>
  );
}
