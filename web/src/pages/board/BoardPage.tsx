import { useCallback, useId, useState } from 'react';
import { ChipGroup, FilterChip } from '../../components/Chip';
import type { Status, Task } from '../../data/types';
import { STATUSES, statusOption } from '../../data/vocab';
import { useProjects, useTaskMethods, useTasks } from '../../frame/AppProvider';
import { BoardAdd } from './BoardAdd';
import { BoardColumn } from './BoardColumn';
import { boardColumns, bucketCounts, BUCKET_FILTERS, type BucketFilter } from './boardView';
import './board.css';

/** The Board: every task in four status columns, filtered by bucket and project. */
export default function BoardPage() {
  const { tasks } = useTasks();
  const { update } = useTaskMethods();
  const projects = useProjects();
  const [bucket, setBucket] = useState<BucketFilter>('all');
  const [project, setProject] = useState<string | null>(null);
  const [over, setOver] = useState<Status | null>(null);
  const [announcement, setAnnouncement] = useState('');
  // The card just moved by keyboard, which keeps the focus in its new column.
  const [focus, setFocus] = useState<{ id: number } | null>(null);
  const hintId = useId();
  const list = tasks ?? [];
  const counts = bucketCounts(list);
  const columns = boardColumns(list, bucket, project);

  const onDrop = useCallback(
    (id: number, status: Status) => {
      const task = tasks?.find((t) => t.id === id);
      if (task && task.status !== status) void update(task.id, { status });
    },
    [tasks, update],
  );
  const onMove = useCallback(
    async (task: Task, status: Status) => {
      const moved = await update(task.id, { status });
      if (!moved) return;
      setAnnouncement(`Moved “${moved.title}” to ${statusOption(moved.status).label}.`);
      setFocus({ id: moved.id });
    },
    [update],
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
