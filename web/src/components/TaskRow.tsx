import { Pause, Play } from 'lucide-react';
import { memo, useId, type KeyboardEvent } from 'react';
import type { Task } from '../data/types';
import { IconButton } from './Button';
import { CheckButton } from './CheckButton';
import { Chip } from './Chip';
import { TaskMeta } from './TaskMeta';
import './taskPieces.css';

/** Enter (and Space) on the element itself opens; keys meant for a button inside it stay there. */
export function openOnKey(open: () => void) {
  return (event: KeyboardEvent<HTMLElement>) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      open();
    }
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
      onKeyDown={(event) => event.stopPropagation()}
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
      role="button"
      tabIndex={0}
      aria-label={task.title}
      aria-describedby={meta}
      className={['dwv-row', running && 'dwv-row--running', done && 'dwv-row--done'].filter(Boolean).join(' ')}
      data-task-id={task.id}
      onClick={open}
      onKeyDown={openOnKey(open)}
    >
      <CheckButton task={task} onComplete={onComplete} />
      <span className="dwv-row__main">
        <span className="dwv-row__title">{task.title}</span>
        <TaskMeta task={task} id={meta} />
      </span>
      {task.status === 'waiting' && <Chip tone="warning">Waiting</Chip>}
      {!done && task.priority === 'high' && <Chip tone="warning">High</Chip>}
      {!done && task.priority === 'urgent' && <Chip tone="danger">Urgent</Chip>}
      {!done && <TimerButton task={task} onToggle={onToggleTimer} />}
    </div>
  );
});
