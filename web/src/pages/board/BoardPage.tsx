import { useCallback, useEffect, useId, useRef, useState } from 'react';
import { ChipGroup, FilterChip } from '../../components/Chip';
import type { Status, Task } from '../../data/types';
import { STATUSES, statusOption } from '../../data/vocab';
import { useProjects, useTaskMethods, useTasks } from '../../frame/AppProvider';
import { useToasts } from '../../frame/toasts/Toasts';
import { BoardAdd } from './BoardAdd';
import { BoardColumn } from './BoardColumn';
import { boardColumns, bucketCounts, BUCKET_FILTERS, type BucketFilter } from './boardView';
import { useRestingMoves } from './useRestingMoves';
import './board.css';

/** The Board: every task in four status columns, filtered by bucket and project. */
export default function BoardPage() {
  const { tasks } = useTasks();
  const { update, undoLast } = useTaskMethods();
  const toasts = useToasts();
  const projects = useProjects();
  const [bucket, setBucket] = useState<BucketFilter>('all');
  const [project, setProject] = useState<string | null>(null);
  const [over, setOver] = useState<Status | null>(null);
  const [announcement, setAnnouncement] = useState('');
  // The card just moved by keyboard, which keeps the focus in its new column.
  const [focus, setFocus] = useState<{ id: number } | null>(null);
  const hintId = useId();
  const list = tasks ?? [];
  const latest = useRef(list);
  useEffect(() => {
    latest.current = list;
  });
  const commitMove = useCallback(
    async (id: number, status: Status) => {
      const task = latest.current.find((t) => t.id === id);
      if (!task || task.status === status) return;
      if (!(await update(id, { status }))) return;
      toasts.add({ title: `Moved to ${statusOption(status).label}`, description: task.title, undo: () => void undoLast() });
    },
    [update, undoLast, toasts],
  );
  const moves = useRestingMoves(commitMove);
  const counts = bucketCounts(list);
  const columns = boardColumns(list, bucket, project, moves.placed);

  const { settle } = moves;
  const onDrop = useCallback(
    (id: number, status: Status) => {
      // A drop ends a run of keyboard moves first, so the two reach the plan in order.
      settle();
      void commitMove(id, status);
    },
    [settle, commitMove],
  );
  const { move } = moves;
  const onMove = useCallback(
    (task: Task, status: Status) => {
      move(task.id, status);
      setAnnouncement(`Moved “${task.title}” to ${statusOption(status).label}.`);
      setFocus({ id: task.id });
    },
    [move],
  );

  return (
    <div className="dwv-board">
      <div className="dwv-board__filters">
        <ChipGroup label="When">
          {BUCKET_FILTERS.map((option) => (
            <FilterChip key={option.value} pressed={bucket === option.value} count={counts[option.value]} onClick={() => setBucket(option.value)}>
              {option.label}
            </FilterChip>
          ))}
        </ChipGroup>
        {projects.length > 0 && (
          <ChipGroup label="Project">
            <FilterChip pressed={project == null} onClick={() => setProject(null)}>
              All projects
            </FilterChip>
            {projects.map((name) => (
              <FilterChip key={name} pressed={project === name} onClick={() => setProject(project === name ? null : name)}>
                {name}
              </FilterChip>
            ))}
          </ChipGroup>
        )}
      </div>
      <div className="dwv-board__columns">
        {STATUSES.map((status) => (
          <BoardColumn
            key={status.value}
            status={status}
            tasks={columns[status.value]}
            hintId={hintId}
            over={over === status.value}
            onOver={setOver}
            onDrop={onDrop}
            onMove={onMove}
            focus={focus}
          >
            {status.value === 'todo' && <BoardAdd bucket={bucket === 'all' ? 'today' : bucket} project={project} />}
          </BoardColumn>
        ))}
      </div>
      <p id={hintId} className="dwv-visually-hidden">
        Alt+Left and Alt+Right move the card to the column before or after.
      </p>
      <p className="dwv-visually-hidden" role="status" aria-live="polite">
        {announcement}
      </p>
    </div>
  );
}
