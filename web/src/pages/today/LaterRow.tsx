import { memo, useId } from 'react';
import { Button } from '../../components/Button';
import { TaskMeta } from '../../components/TaskMeta';
import { openOnClick } from '../../components/TaskRow';
import type { Task } from '../../data/types';
import { useTaskMethods, useTaskSheet } from '../../frame/AppProvider';

/** A compact row of "Later this week": the task, and a button that pulls it into today. */
export const LaterRow = memo(function LaterRow({ task }: { task: Task }) {
  const { update } = useTaskMethods();
  const { openTask } = useTaskSheet();
  const open = () => openTask(task);
  const meta = useId();
  return (
    <div className="dwv-row dwv-row--compact" data-task-id={task.id} onClick={openOnClick(open)}>
      <span className="dwv-row__main">
        <button type="button" className="dwv-row__title" data-opens-task aria-describedby={meta}>
          {task.title}
        </button>
        <TaskMeta task={task} id={meta} />
      </span>
      <Button
        variant="ghost"
        size="sm"
        onClick={(event) => {
          event.stopPropagation();
          void update(task.id, { bucket: 'today' });
        }}
      >
        Do today
      </Button>
    </div>
  );
});
