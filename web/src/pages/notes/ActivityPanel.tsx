import { NotebookPen } from 'lucide-react';
import { memo, useMemo } from 'react';
import { EmptyState } from '../../components/EmptyState';
import { LinkButton } from '../../components/LinkButton';
import { Panel } from '../../components/Panel';
import { useTasks, useTaskSheet } from '../../frame/AppProvider';
import { relativeTime } from '../../data/format';
import { planService } from '../../data/planService';
import type { Activity, Task } from '../../data/types';
import { useLoadedList } from '../../data/useLoadedList';
import { ACTIVITY_LINES, type NotesVisit } from './visit';

const Line = memo(function Line({ entry, task, onOpen }: { entry: Activity; task?: Task; onOpen: (task: Task) => void }) {
  return (
    <li className="dwv-notes__entry">
      <span className="dwv-notes__dot" aria-hidden="true" />
      <div className="dwv-notes__entry-text">
        {task ? (
          <LinkButton className="dwv-notes__summary" onClick={() => onOpen(task)}>
            {entry.summary}
          </LinkButton>
        ) : (
          <span className="dwv-notes__summary">{entry.summary}</span>
        )}
        <span className="dwv-notes__when">{relativeTime(entry.at)}</span>
      </div>
    </li>
  );
});

function linkedTasks(entries: readonly Activity[] | null, tasks: readonly Task[] | null): Map<number, Task> {
  const found = new Map<number, Task>();
  const wanted = new Set<number>();
  for (const entry of entries ?? []) if (entry.task_id != null) wanted.add(entry.task_id);
  if (wanted.size === 0) return found;
  for (const task of tasks ?? []) {
    if (!wanted.has(task.id)) continue;
    found.set(task.id, task);
    if (found.size === wanted.size) break;
  }
  return found;
}

/** The newest changes to the plan; reloaded whenever the task list changes. */
export function ActivityPanel({ visit }: { visit?: NotesVisit }) {
  const { tasks } = useTasks();
  const { openTask } = useTaskSheet();
  // The log fetched when the page was chosen is used only if the task list has not changed since.
  const first = visit && visit.tasks === tasks ? visit.activity : undefined;
  const activity = useLoadedList(() => planService.activity(ACTIVITY_LINES), tasks, first);
  // A line links to its task only while that task is still in the list. The list may hold
  // thousands of tasks and the log names a few dozen, so only those are looked up.
  const linked = useMemo(() => linkedTasks(activity.items, tasks), [activity.items, tasks]);

  return (
    <Panel title="Activity" className="dwv-notes__activity">
      {activity.items?.length === 0 && (
        <EmptyState icon={NotebookPen} title="No activity yet" description="Tasks you add, start and finish show up here." />
      )}
      {activity.items != null && activity.items.length > 0 && (
        <ol className="dwv-notes__log">
          {activity.items.map((entry) => (
            <Line key={entry.id} entry={entry} task={entry.task_id == null ? undefined : linked.get(entry.task_id)} onOpen={openTask} />
          ))}
        </ol>
      )}
    </Panel>
  );
}
