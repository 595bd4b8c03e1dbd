import { Bell, Clock, Pencil, Repeat, Trash2 } from 'lucide-react';
import { memo } from 'react';
import { IconButton } from '../../components/Button';
import { Switch } from '../../components/Toggles';
import { daysSummary, formatMinutes, minuteToTime } from '../../data/format';
import type { Routine } from '../../data/types';

interface RoutineRowProps {
  routine: Routine;
  onOpen: (routine: Routine) => void;
  onToggle: (routine: Routine) => void;
  onDelete: (routine: Routine) => void;
}

/** One routine: its pause switch, what it does and when, and its edit and delete buttons. */
export const RoutineRow = memo(function RoutineRow({ routine, onOpen, onToggle, onDelete }: RoutineRowProps) {
  const { title, project, days, remind_minute, estimate_minutes, active } = routine;
  const estimate = formatMinutes(estimate_minutes);
  return (
    <li className="dwv-routine">
      <Switch
        label={active ? `Pause ${title}` : `Turn on ${title}`}
        hideLabel
        checked={active}
        onChange={() => onToggle(routine)}
      />
      <button type="button" className="dwv-routine__main" onClick={() => onOpen(routine)}>
        <span className={active ? 'dwv-routine__title' : 'dwv-routine__title dwv-muted'}>{title}</span>
        <span className="dwv-routine__meta">
          {project && <strong className="dwv-routine__project">{project}</strong>}
          <span className="dwv-routine__fact">
            <Repeat size={14} aria-hidden="true" />
            {daysSummary(days)}
          </span>
          {remind_minute != null && (
            <span className="dwv-routine__fact">
              <Bell size={14} aria-hidden="true" />
              {minuteToTime(remind_minute)}
            </span>
          )}
          {estimate && (
            <span className="dwv-routine__fact">
              <Clock size={14} aria-hidden="true" />
              {estimate}
            </span>
          )}
          {!active && <span className="dwv-routine__paused">Paused</span>}
        </span>
      </button>
      <IconButton icon={Pencil} label={`Edit ${title}`} size="sm" onClick={() => onOpen(routine)} />
      <IconButton icon={Trash2} label={`Delete ${title}`} size="sm" onClick={() => onDelete(routine)} />
    </li>
  );
});
