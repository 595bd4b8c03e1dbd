import type { Task, TaskPatch } from '../../data/types';
import { STATUSES } from '../../data/vocab';

/** Four pills, one per status; a click sends that status, also the current one. */
export function StatusPills({ task, save }: { task: Task; save: (patch: TaskPatch) => void }) {
  return (
    <div role="group" aria-label="Status" className="dwv-status-pills">
      {STATUSES.map((status) => (
        <button
          key={status.value}
          type="button"
          className={`dwv-status-pill dwv-status-pill--${status.tone}`}
          aria-pressed={task.status === status.value}
          onClick={() => save({ status: status.value })}
        >
          {status.label}
        </button>
      ))}
    </div>
  );
}
