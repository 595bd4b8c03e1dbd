import { Check } from 'lucide-react';
import { memo } from 'react';
import type { Task } from '../data/types';
import './taskPieces.css';

function ringTone(priority: string): 'danger' | 'warning' | 'neutral' {
  if (priority === 'urgent') return 'danger';
  if (priority === 'high') return 'warning';
  return 'neutral';
}

/**
 * The round button that marks a task done or not done (`onComplete` does either); it never opens
 * the task it sits on.
 */
export const CheckButton = memo(function CheckButton({ task, onComplete }: { task: Task; onComplete: (task: Task) => void }) {
  const done = task.status === 'done';
  return (
    <button
      type="button"
      className={`dwv-check dwv-check--${ringTone(task.priority)}`}
      aria-pressed={done}
      aria-label={done ? `Mark “${task.title}” not done` : `Mark “${task.title}” done`}
      onClick={(event) => {
        event.stopPropagation();
        onComplete(task);
      }}
    >
      {done && <Check size={13} strokeWidth={3} aria-hidden="true" />}
    </button>
  );
});
