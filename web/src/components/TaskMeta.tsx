import { Bell, CalendarDays, Clock, MessageSquare, Paperclip, Repeat } from 'lucide-react';
import { memo } from 'react';
import { dueLabel, formatDuration, formatMinutes, nowSeconds, reminderLabel, trackedNow } from '../data/format';
import type { Task } from '../data/types';
import { useTickingNow } from '../data/useTickingNow';
import './taskPieces.css';

const ICON = 13;

/** Tracked time and estimate; the one item of the line that ticks while the timer runs. */
function TimeItem({ task }: { task: Task }) {
  const running = task.timer_started_at != null;
  const now = useTickingNow(running);
  const tracked = trackedNow(task, now);
  const estimate = formatMinutes(task.estimate_minutes);
  if (tracked <= 0 && !estimate) return null;
  const trackedText = tracked > 0 ? formatDuration(tracked, 'short') : null;
  return (
    <span className={`dwv-meta__item${running ? ' dwv-meta__item--running' : ''}`}>
      <Clock size={ICON} aria-hidden="true" />
      {trackedText}
      {trackedText && estimate && ' of '}
      {estimate}
    </span>
  );
}

/**
 * The wrapping line of small facts under a task's title: project, routine, due date, reminder,
 * time, files and updates, each only when it applies.
 */
export const TaskMeta = memo(function TaskMeta({ task, id }: { task: Task; id?: string }) {
  const now = nowSeconds();
  const done = task.status === 'done';
  const due = task.due_at != null ? dueLabel(task.due_at, now) : null;
  const dueTone = !due || done ? '' : due.overdue ? ' dwv-meta__item--danger' : due.soon ? ' dwv-meta__item--warning' : '';
  return (
    <span className="dwv-meta" id={id}>
      {task.project && <span className="dwv-meta__item dwv-meta__project">{task.project}</span>}
      {task.routine_id != null && (
        <span className="dwv-meta__item" title="Routine">
          <Repeat size={ICON} aria-label="Routine" />
        </span>
      )}
      {due && (
        <span className={`dwv-meta__item${dueTone}`}>
          <CalendarDays size={ICON} aria-hidden="true" />
          {due.overdue && !done ? `Overdue · ${due.text}` : due.text}
        </span>
      )}
      {task.remind_at != null && task.remind_at > now && !done && (
        <span className="dwv-meta__item" title="Reminder">
          <Bell size={ICON} aria-label="Reminder" />
          {reminderLabel(task.remind_at, now)}
        </span>
      )}
      <TimeItem task={task} />
      {task.files.length > 0 && (
        <span className="dwv-meta__item">
          <Paperclip size={ICON} aria-label="Files" />
          {task.files.length}
        </span>
      )}
      {task.comments.length > 0 && (
        <span className="dwv-meta__item">
          <MessageSquare size={ICON} aria-label="Updates" />
          {task.comments.length}
        </span>
      )}
    </span>
  );
});
