import { lazy, Suspense } from 'react';
import { Sheet } from '../components/Sheet';
import { Spinner } from '../components/Spinner';
import type { Task } from '../data/types';
import { useTaskSelector, useTaskSheet, useTaskSheetState } from './AppProvider';

// The sheet's content is its own module (src/sheets/task/), fetched when a task is first opened.
const TaskSheet = lazy(() => import('../sheets/task/TaskSheet'));

/**
 * The task shown for `openId`: the list's entry, so the sheet follows every refresh, or the task as
 * it was opened once it has left the list (for example one opened from a report).
 */
export function shownTask(tasks: readonly Task[] | null, openId: number | null, openedTask: Task | null): Task | null {
  if (openId == null) return null;
  return tasks?.find((t) => t.id === openId) ?? (openedTask?.id === openId ? openedTask : null);
}

/** The shell's task sheet, open whenever it has a task. */
export function TaskSheetHost() {
  const { openId, openedTask } = useTaskSheetState();
  const { closeTask } = useTaskSheet();
  const task = useTaskSelector((tasks) => shownTask(tasks, openId, openedTask));
  return (
    <Sheet open={task != null} onClose={closeTask} title="Task" className="dwv-sheet--task">
      <Suspense fallback={<Spinner />}>{task && <TaskSheet key={task.id} task={task} close={closeTask} />}</Suspense>
    </Sheet>
  );
}
