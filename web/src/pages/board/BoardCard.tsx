import { memo, type DragEvent, type KeyboardEvent } from 'react';
import { CheckButton } from '../../components/CheckButton';
import { TaskMeta } from '../../components/TaskMeta';
import { openOnKey } from '../../components/TaskRow';
import type { Status, Task } from '../../data/types';
import { bucketLabel, priorityOption } from '../../data/vocab';
import { useTaskMethods, useTaskSheet } from '../../frame/AppProvider';
import { neighbourStatus } from './boardView';

const PRIORITY_TAG = { low: 'faded', high: 'warning', urgent: 'danger' } as const;

interface BoardCardProps {
  task: Task;
  /** Id of the hint that tells keyboard users how to move a card. */
  hintId: string;
  onMove: (task: Task, status: Status) => void;
}

/** A raised card of the board: drag it to another column, or move it with Alt and the arrow keys. */
export const BoardCard = memo(function BoardCard({ task, hintId, onMove }: BoardCardProps) {
  const { openTask } = useTaskSheet();
  const { complete } = useTaskMethods();
  const open = () => openTask(task);
  const openKey = openOnKey(open);
  const priority = task.priority in PRIORITY_TAG ? PRIORITY_TAG[task.priority as keyof typeof PRIORITY_TAG] : null;

  function keyDown(event: KeyboardEvent<HTMLDivElement>) {
    if (event.target === event.currentTarget && event.altKey && (event.key === 'ArrowLeft' || event.key === 'ArrowRight')) {
      event.preventDefault();
      const to = neighbourStatus(task.status, event.key === 'ArrowLeft' ? -1 : 1);
      if (to) onMove(task, to);
      return;
    }
    openKey(event);
  }

  function dragStart(event: DragEvent<HTMLDivElement>) {
    event.dataTransfer.setData('text/plain', String(task.id));
    event.dataTransfer.effectAllowed = 'move';
  }

  const classes = ['dwv-card', priority === 'warning' && 'dwv-card--high', priority === 'danger' && 'dwv-card--urgent', task.timer_started_at != null && 'dwv-card--running', task.status === 'done' && 'dwv-card--done'];
  return (
    <div
      role="button"
      tabIndex={0}
      draggable
      aria-label={task.title}
      aria-describedby={hintId}
      aria-keyshortcuts="Alt+ArrowLeft Alt+ArrowRight"
      className={classes.filter(Boolean).join(' ')}
      data-task-id={task.id}
      onClick={open}
      onKeyDown={keyDown}
      onDragStart={dragStart}
    >
      <span className="dwv-card__head">
        <CheckButton task={task} onComplete={complete} />
        <span className="dwv-card__title">{task.title}</span>
      </span>
      <TaskMeta task={task} />
      <span className="dwv-card__foot">
        <span className="dwv-card__tag">{bucketLabel(task.bucket)}</span>
        {priority && <span className={`dwv-card__tag dwv-card__tag--${priority}`}>{priorityOption(task.priority).label}</span>}
      </span>
    </div>
  );
});
