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

const LINES = 60;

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

/** The newest changes to the plan; reloaded whenever the task list changes. */
export function ActivityPanel() {
  const { tasks } = useTasks();
  const { openTask } = useTaskSheet();
  const activity = useLoadedList(() => planService.activity(LINES), tasks);
  // A line links to its task only while that task is still in the list.
  const byId = useMemo(() => new Map((tasks ?? []).map((task) => [task.id, task])), [tasks]);

  return (
    <Panel title="Activity" className="dwv-notes__activity">
      {activity.items?.length === 0 && (
        <EmptyState icon={NotebookPen} title="No activity yet" description="Tasks you add, start and finish show up here." />
      )}
      {activity.items != null && activity.items.length > 0 && (
        <ol className="dwv-notes__log">
          {activity.items.map((entry) => (
            <Line key={entry.id} entry={entry} task={entry.task_id == null ? undefined : byId.get(entry.task_id)} onOpen={openTask} />
          ))}
        </ol>
      )}
    </Panel>
  );
}
