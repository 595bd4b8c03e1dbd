import { formatDuration, nowSeconds, trackedNow } from '../../data/format';
import type { Task } from '../../data/types';
import { bucketLabel, priorityOption, statusOption } from '../../data/vocab';
import type { TaskSheetProps } from '../sheetProps';
import './taskSheet.css';

/** The task sheet's content, for now a summary of the task. */
export default function TaskSheet({ task }: TaskSheetProps) {
  return <TaskSummary task={task} />;
}

function TaskSummary({ task }: { task: Task }) {
  const tracked = trackedNow(task, nowSeconds());
  return (
    <dl className="dwv-facts">
      <dt>Title</dt>
      <dd>{task.title}</dd>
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
