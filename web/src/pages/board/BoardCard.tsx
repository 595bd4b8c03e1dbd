import { memo, useId, type DragEvent, type KeyboardEvent } from 'react';
import { CheckButton } from '../../components/CheckButton';
import { TaskMeta } from '../../components/TaskMeta';
import { openOnClick } from '../../components/TaskRow';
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
  const meta = useId();
  const foot = useId();
  const priority = task.priority in PRIORITY_TAG ? PRIORITY_TAG[task.priority as keyof typeof PRIORITY_TAG] : null;

  function keyDown(event: KeyboardEvent<HTMLButtonElement>) {
    if (!event.altKey || (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight')) return;
    event.preventDefault();
    const to = neighbourStatus(task.status, event.key === 'ArrowLeft' ? -1 : 1);
    if (to) onMove(task, to);
  }

  function dragStart(event: DragEvent<HTMLDivElement>) {
    event.dataTransfer.setData('text/plain', String(task.id));
    event.dataTransfer.effectAllowed = 'move';
  }

  const classes = ['dwv-card', priority === 'warning' && 'dwv-card--high', priority === 'danger' && 'dwv-card--urgent', task.timer_started_at != null && 'dwv-card--running', task.status === 'done' && 'dwv-card--done'];
  return (
    <div className={classes.filter(Boolean).join(' ')} draggable data-task-id={task.id} onClick={openOnClick(() => openTask(task))} onDragStart={dragStart}>
      <span className="dwv-card__head">
        <CheckButton task={task} onComplete={complete} />
        {/* Its click reaches the card, which opens the task. */}
        <button
          type="button"
          className="dwv-card__title"
          data-opens-task
          aria-describedby={`${meta} ${foot} ${hintId}`}
          aria-keyshortcuts="Alt+ArrowLeft Alt+ArrowRight"
          onKeyDown={keyDown}
        >
          {task.title}
        </button>
      </span>
      <TaskMeta task={task} id={meta} />
      <span className="dwv-card__foot" id={foot}>
        <span className="dwv-card__tag">{bucketLabel(task.bucket)}</span>
        {priority && <span className={`dwv-card__tag dwv-card__tag--${priority}`}>{priorityOption(task.priority).label}</span>}
      </span>
    </div>
  );
});
