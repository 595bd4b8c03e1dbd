import { Pause, Play } from 'lucide-react';
import { memo, useId, type MouseEvent } from 'react';
import type { Task } from '../data/types';
import { IconButton } from './Button';
import { CheckButton } from './CheckButton';
import { Chip } from './Chip';
import { TaskMeta } from './TaskMeta';
import './taskPieces.css';

/**
 * A click anywhere on a row or card opens its task. The title button (`data-opens-task`) is the
 * element keyboards and screen readers reach, and it takes the focus first, so closing the sheet
 * puts the focus back on it. Buttons inside the row stop their clicks from getting here.
 */
export function openOnClick(open: () => void) {
  return (event: MouseEvent<HTMLElement>) => {
    event.currentTarget.querySelector<HTMLElement>('[data-opens-task]')?.focus({ preventScroll: true });
    open();
  };
}

/** The start/pause button of a row; shown on hover or focus, and always while the timer runs. */
export function TimerButton({ task, onToggle }: { task: Task; onToggle: (id: number) => void }) {
  const running = task.timer_started_at != null;
  return (
    <IconButton
      icon={running ? Pause : Play}
      label={running ? 'Pause timer' : 'Start timer'}
      size="sm"
      className="dwv-row__timer"
      onClick={(event) => {
        event.stopPropagation();
        onToggle(task.id);
      }}
    />
  );
}

/** What a row does when it is used; each handler should keep its identity, or every row redraws. */
export interface TaskRowHandlers {
  onOpen: (task: Task) => void;
  onComplete: (task: Task) => void;
  onToggleTimer: (id: number) => void;
}

/** A full-width task row: check button, title over its meta line, status and priority chips, timer. */
export const TaskRow = memo(function TaskRow({ task, onOpen, onComplete, onToggleTimer }: { task: Task } & TaskRowHandlers) {
  const done = task.status === 'done';
  const running = task.timer_started_at != null;
  const open = () => onOpen(task);
  const meta = useId();
  return (
    <div
      className={['dwv-row', running && 'dwv-row--running', done && 'dwv-row--done'].filter(Boolean).join(' ')}
      data-task-id={task.id}
      onClick={openOnClick(open)}
    >
      <CheckButton task={task} onComplete={onComplete} />
      <span className="dwv-row__main">
        {/* Its click reaches the row, which opens the task. */}
        <button type="button" className="dwv-row__title" data-opens-task aria-describedby={meta}>
          {task.title}
        </button>
        <TaskMeta task={task} id={meta} />
      </span>
      {task.status === 'waiting' && <Chip tone="warning">Waiting</Chip>}
      {!done && task.priority === 'high' && <Chip tone="warning">High</Chip>}
      {!done && task.priority === 'urgent' && <Chip tone="danger">Urgent</Chip>}
      {!done && <TimerButton task={task} onToggle={onToggleTimer} />}
    </div>
  );
});
