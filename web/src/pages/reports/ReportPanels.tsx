import { ChartColumn, CircleCheck } from 'lucide-react';
import { memo } from 'react';
import { EmptyState } from '../../components/EmptyState';
import { Panel } from '../../components/Panel';
import { useTaskSheet } from '../../frame/AppProvider';
import { formatDuration } from '../../data/format';
import type { Task } from '../../data/types';
import type { ReportFigures } from './figures';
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
                  {short(project.seconds)} · {Math.round((project.seconds / figures.total) * 100)}%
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

/** The finished tasks by project; each opens its sheet, also once it has left the task list. */
export const DonePanel = memo(function DonePanel({ figures, kind }: { figures: ReportFigures; kind: PeriodKind }) {
  const { openTask } = useTaskSheet();
  const count = figures.done.reduce((n, group) => n + group.tasks.length, 0);
  return (
    <Panel title={`Done (${count})`}>
      {count === 0 ? (
        <EmptyState
          icon={ChartColumn}
          title="Nothing finished yet"
          description={`Tasks you mark done this ${kind} are listed here.`}
        />
      ) : (
        figures.done.map((group) => (
          <div key={group.project} className="dwv-reports__group">
            <h3 className="dwv-reports__group-name">{group.project}</h3>
            <ul className="dwv-reports__tasks">
              {group.tasks.map((task) => {
                const tracked = figures.byTask.get(task.id) ?? 0;
                return (
                  <li key={task.id}>
                    <button type="button" className="dwv-reports__task" onClick={() => openTask(task)}>
                      <CircleCheck className="dwv-reports__check" size={16} aria-hidden="true" />
                      <span className="dwv-reports__task-title">{task.title}</span>
                      {tracked > 0 && <span className="dwv-reports__task-time dwv-tabular">{short(tracked)}</span>}
                    </button>
                  </li>
                );
              })}
            </ul>
          </div>
        ))
      )}
    </Panel>
  );
});

/** Open tasks past their due time. */
export const OverduePanel = memo(function OverduePanel({ tasks }: { tasks: readonly Task[] }) {
  const { openTask } = useTaskSheet();
  return (
    <Panel title="Still open and overdue">
      <ul className="dwv-reports__tasks">
        {tasks.map((task) => (
          <li key={task.id}>
            <button type="button" className="dwv-reports__task" onClick={() => openTask(task)}>
              <span className="dwv-reports__task-title">{task.title}</span>
              {task.project && <span className="dwv-reports__task-project">{task.project}</span>}
            </button>
          </li>
        ))}
      </ul>
    </Panel>
  );
});
