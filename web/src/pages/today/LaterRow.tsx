import { memo, useId } from 'react';
import { Button } from '../../components/Button';
import { TaskMeta } from '../../components/TaskMeta';
import { openOnKey } from '../../components/TaskRow';
import type { Task } from '../../data/types';
import { useTaskMethods, useTaskSheet } from '../../frame/AppProvider';

/** A compact row of "Later this week": the task, and a button that pulls it into today. */
export const LaterRow = memo(function LaterRow({ task }: { task: Task }) {
  const { update } = useTaskMethods();
  const { openTask } = useTaskSheet();
  const open = () => openTask(task);
  const meta = useId();
  return (
    <div role="button" tabIndex={0} aria-label={task.title} aria-describedby={meta} className="dwv-row dwv-row--compact" data-task-id={task.id} onClick={open} onKeyDown={openOnKey(open)}>
      <span className="dwv-row__main">
        <span className="dwv-row__title">{task.title}</span>
        <TaskMeta task={task} id={meta} />
      </span>
      <Button
        variant="ghost"
        size="sm"
        onClick={(event) => {
          event.stopPropagation();
          void update(task.id, { bucket: 'today' });
        }}
        onKeyDown={(event) => event.stopPropagation()}
      >
        Do today
      </Button>
    </div>
  );
});
