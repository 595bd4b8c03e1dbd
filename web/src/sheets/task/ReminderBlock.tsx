import { DateTimeField } from '../../components/DateFields';
import { nowSeconds } from '../../data/format';
import type { Task, TaskPatch } from '../../data/types';

function tomorrowAtNine(now: number): number {
  const d = new Date(now * 1000);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() + 1, 9, 0, 0).getTime() / 1000;
}

/** "Remind me": a local date and time, its state in words, and three shortcuts. */
export function ReminderBlock({ task, save }: { task: Task; save: (patch: TaskPatch) => void }) {
  const now = nowSeconds();
  const at = task.remind_at;
  const set = (next: number | null) => {
    if (next !== at) save({ remind_at: next });
  };
  const description = at == null ? undefined : at <= now ? 'This reminder has gone off.' : "You'll get a notification on this computer.";
  return (
    <div className="dwv-reminder">
      <DateTimeField label="Remind me" placeholder="No reminder" value={at} description={description} onCommit={set} />
      <div className="dwv-reminder__chips">
        <button type="button" className="dwv-sheet-chip" onClick={() => set(nowSeconds() + 3600)}>
          In 1 hour
        </button>
        <button type="button" className="dwv-sheet-chip" onClick={() => set(tomorrowAtNine(nowSeconds()))}>
          Tomorrow 9 AM
        </button>
        {at != null && (
          <button type="button" className="dwv-sheet-chip" onClick={() => set(null)}>
            No reminder
          </button>
        )}
      </div>
    </div>
  );
}
