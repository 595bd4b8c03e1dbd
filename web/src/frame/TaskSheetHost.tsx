import { Sheet } from '../components/Sheet';
import { formatDuration, trackedNow } from '../data/format';
import type { Task } from '../data/types';
import { bucketLabel, priorityOption, statusOption } from '../data/vocab';
import { useApp } from './AppProvider';

/**
 * The task shown for `openId`: the list's entry, so the sheet follows every refresh, or the task as
 * it was opened once it has left the list (for example one opened from a report).
 */
export function shownTask(tasks: readonly Task[] | null, openId: number | null, openedTask: Task | null): Task | null {
  if (openId == null) return null;
  return tasks?.find((t) => t.id === openId) ?? (openedTask?.id === openId ? openedTask : null);
}

function TaskSummary({ task }: { task: Task }) {
  const tracked = trackedNow(task, Math.floor(Date.now() / 1000));
  return (
    <dl className="dwv-facts">
      <dt>Status</dt>
      <dd>{statusOption(task.status).label}</dd>
      <dt>Priority</dt>
      <dd>{priorityOption(task.priority).label}</dd>
      <dt>When</dt>
      <dd>{bucketLabel(task.bucket)}</dd>
      {task.project && (
        <>
          <dt>Project</dt>
          <dd>{task.project}</dd>
        </>
      )}
      {tracked > 0 && (
        <>
          <dt>Tracked</dt>
          <dd>{formatDuration(tracked, 'short')}</dd>
        </>
      )}
      {task.notes && (
        <>
          <dt>Notes</dt>
          <dd className="dwv-facts__notes">{task.notes}</dd>
        </>
      )}
    </dl>
  );
}

/** The shell's task sheet, open whenever it has a task; its editor comes with the task detail view. */
export function TaskSheetHost() {
  const { actions, openId, openedTask, closeTask } = useApp();
  const task = shownTask(actions.tasks, openId, openedTask);
  return (
    <Sheet open={task != null} onClose={closeTask} title={task?.title ?? ''} className="dwv-sheet--task">
      {task && <TaskSummary key={task.id} task={task} />}
    </Sheet>
  );
}
