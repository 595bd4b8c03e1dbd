import { ChartColumn, CircleCheck } from 'lucide-react';
import { memo, useCallback, useMemo } from 'react';
import { EmptyState } from '../../components/EmptyState';
import { Panel } from '../../components/Panel';
import { useWindowedList } from '../../components/useWindowedList';
import { useTaskSheet } from '../../frame/AppProvider';
import { formatDuration } from '../../data/format';
import type { Estimates, Task } from '../../data/types';
import { estimateWords } from './estimates';
import { NO_PROJECT, type DoneGroup, type ReportFigures } from './figures';
import type { PeriodKind } from './period';

const short = (seconds: number) => formatDuration(seconds, 'short');

/** Each project's share of the tracked time, largest first. */
export const WhereTimeWent = memo(function WhereTimeWent({ figures }: { figures: ReportFigures }) {
  const largest = figures.projects[0]?.seconds ?? 0;
  return (
    <Panel title="Where the time went">
      {largest === 0 ? (
        <p className="dwv-reports__quiet">Nothing tracked yet.</p>
      ) : (
        <ul className="dwv-reports__projects">
          {figures.projects.map((project) => (
            <li key={project.name} className="dwv-reports__project">
              <div className="dwv-reports__project-line">
                <span className="dwv-reports__project-name">{project.name}</span>
                <span className="dwv-reports__project-time dwv-tabular">
                  {short(project.seconds)} · {project.percent}%
                </span>
              </div>
              <div className="dwv-reports__project-track" aria-hidden="true">
                <div className="dwv-reports__project-bar" style={{ width: `${(project.seconds / largest) * 100}%` }} />
              </div>
            </li>
          ))}
        </ul>
      )}
    </Panel>
  );
});

const DoneTask = memo(function DoneTask({ task, tracked, onOpen }: { task: Task; tracked: number; onOpen: (task: Task) => void }) {
  return (
    <li>
      <button type="button" className="dwv-reports__task" onClick={() => onOpen(task)}>
        <CircleCheck className="dwv-reports__check" size={16} aria-hidden="true" />
        <span className="dwv-reports__task-title">{task.title}</span>
        {tracked > 0 && <span className="dwv-reports__task-time dwv-tabular">{short(tracked)}</span>}
      </button>
    </li>
  );
});

// Heights of a task's line and of a group's label, for the windowed drawing of long lists.
const TASK_HEIGHT = 36;
const LABEL_HEIGHT = 18;
const GROUP_GAP = 16;

/** One project's finished tasks; a long group draws only the lines near the view. */
const DoneGroupList = memo(function DoneGroupList({
  group,
  byTask,
  onOpen,
}: {
  group: DoneGroup;
  byTask: ReadonlyMap<number, number>;
  onOpen: (task: Task) => void;
}) {
  const keys = useMemo(() => group.tasks.map((task) => task.id), [group]);
  const { attach, start, end, style } = useWindowedList(keys, TASK_HEIGHT, 0);
  return (
    <div className="dwv-reports__group">
      <h3 className="dwv-reports__group-name">{group.project}</h3>
      <ul className="dwv-reports__tasks" ref={attach} style={style}>
        {group.tasks.slice(start, end).map((task) => (
          <DoneTask key={task.id} task={task} tracked={byTask.get(task.id) ?? 0} onOpen={onOpen} />
        ))}
      </ul>
    </div>
  );
});

/** The finished tasks by project; each opens its sheet, also once it has left the task list. */
export const DonePanel = memo(function DonePanel({ figures, kind }: { figures: ReportFigures; kind: PeriodKind }) {
  const { openTask } = useTaskSheet();
  const { done, byTask } = figures;
  const count = done.reduce((n, group) => n + group.tasks.length, 0);
  // A month may list hundreds of tasks in a dozen groups: only the groups near the view are drawn.
  const keys = useMemo(() => done.map((group) => group.project), [done]);
  const estimate = useCallback((i: number) => LABEL_HEIGHT + 4 + done[i].tasks.length * TASK_HEIGHT, [done]);
  const { attach, start, end, style } = useWindowedList(keys, estimate, GROUP_GAP, 1);
  return (
    <Panel title={`Done (${count})`}>
      {count === 0 ? (
        <EmptyState
          icon={ChartColumn}
          title="Nothing finished yet"
          description={`Tasks you mark done this ${kind} are listed here.`}
        />
      ) : (
        <div className="dwv-reports__groups" ref={attach} style={style}>
          {done.slice(start, end).map((group) => (
            <DoneGroupList key={group.project} group={group} byTask={byTask} onOpen={openTask} />
          ))}
        </div>
      )}
    </Panel>
  );
});

const OverdueTask = memo(function OverdueTask({ task, onOpen }: { task: Task; onOpen: (task: Task) => void }) {
  return (
    <li>
      <button type="button" className="dwv-reports__task" onClick={() => onOpen(task)}>
        <span className="dwv-reports__task-title">{task.title}</span>
        {task.project && <span className="dwv-reports__task-project">{task.project}</span>}
      </button>
    </li>
  );
});

/** Open tasks past their due time. */
export const OverduePanel = memo(function OverduePanel({ tasks }: { tasks: readonly Task[] }) {
  const { openTask } = useTaskSheet();
  const keys = useMemo(() => tasks.map((task) => task.id), [tasks]);
  const { attach, start, end, style } = useWindowedList(keys, TASK_HEIGHT, 0);
  return (
    <Panel title="Still open and overdue">
      <ul className="dwv-reports__tasks" ref={attach} style={style}>
        {tasks.slice(start, end).map((task) => (
          <OverdueTask key={task.id} task={task} onOpen={openTask} />
        ))}
      </ul>
    </Panel>
  );
});

/** The done tasks' estimates against the time they took: in all, by project, and the furthest off. */
export const EstimatesPanel = memo(function EstimatesPanel({
  estimates,
  done,
  kind,
}: {
  estimates: Estimates;
  done: readonly Task[];
  kind: PeriodKind;
}) {
  const { openTask } = useTaskSheet();
  return (
    <Panel title="Estimates">
      {estimates.tasks === 0 ? (
        <p className="dwv-reports__quiet">No task done this {kind} had an estimate.</p>
      ) : (
        <div className="dwv-reports__estimates">
          <p className="dwv-reports__estimate-total">{estimateWords(estimates.estimated_minutes, estimates.tracked_seconds)}</p>
          <ul className="dwv-reports__estimate-projects">
            {estimates.projects.map((p) => (
              <li key={p.project}>
                <span className="dwv-reports__project-name">{p.project || NO_PROJECT}</span>{' '}
                <span className="dwv-reports__task-project">{estimateWords(p.estimated_minutes, p.tracked_seconds)}</span>
              </li>
            ))}
          </ul>
          <h3 className="dwv-reports__group-name">Furthest off</h3>
          <ul className="dwv-reports__tasks">
            {estimates.furthest.map((t) => {
              const task = done.find((d) => d.id === t.task_id);
              return (
                <li key={t.task_id}>
                  <button type="button" className="dwv-reports__task" disabled={!task} onClick={() => task && openTask(task)}>
                    <span className="dwv-reports__task-title">{t.title}</span>
                    <span className="dwv-reports__task-project">{estimateWords(t.estimated_minutes, t.tracked_seconds)}</span>
                  </button>
                </li>
              );
            })}
          </ul>
        </div>
      )}
    </Panel>
  );
});
