import { AlertTriangle, ArrowRight, Bell, CheckCircle2, ListChecks } from 'lucide-react';
import { memo, useMemo, type ComponentType } from 'react';
import { EmptyState } from '../../components/EmptyState';
import { Fold } from '../../components/Fold';
import { NoticePill } from '../../components/NoticePill';
import { ProgressBar } from '../../components/ProgressBar';
import { TaskRow } from '../../components/TaskRow';
import { useWindowedList } from '../../components/useWindowedList';
import { nowSeconds, reminderLabel } from '../../data/format';
import type { Task } from '../../data/types';
import { useTaskMethods, useTasks, useTaskSheet } from '../../frame/AppProvider';
import { FocusCard } from './FocusCard';
import { LaterRow } from './LaterRow';
import { QuickAdd } from './QuickAdd';
import { greeting, overdueText, summaryLine, todaySets, type TodaySets } from './todaySets';
import { useTrackedToday } from './useTrackedToday';
import './today.css';

/** The summary under the greeting; it ticks (for the tracked time) while a timer runs. */
function SummaryLine({ sets, tasks }: { sets: TodaySets; tasks: readonly Task[] | null }) {
  const tracked = useTrackedToday(tasks);
  return <p className="dwv-today__summary">{summaryLine(sets, tracked ?? 0)}</p>;
}

function Notices({ overdue, nextReminder, now }: { overdue: Task[]; nextReminder: Task | null; now: number }) {
  const { openTask } = useTaskSheet();
  if (overdue.length === 0 && !nextReminder) return null;
  return (
    <div className="dwv-today__notices">
      {overdue.length > 0 && (
        <NoticePill icon={AlertTriangle} tone="danger" onClick={() => openTask(overdue[0])}>
          {overdueText(overdue)}
        </NoticePill>
      )}
      {nextReminder && (
        <NoticePill icon={Bell} tone="accent" onClick={() => openTask(nextReminder)}>
          {nextReminder.title}, {reminderLabel(nextReminder.remind_at as number, now)}
        </NoticePill>
      )}
    </div>
  );
}

/** A row of Today's lists: it opens the task in the sheet and changes it through the task store. */
const TodayRow = memo(function TodayRow({ task }: { task: Task }) {
  const { complete, toggleTimer } = useTaskMethods();
  const { openTask } = useTaskSheet();
  return <TaskRow task={task} onOpen={openTask} onComplete={complete} onToggleTimer={toggleTimer} />;
});

// A row's usual height and the space between rows, for the windowed drawing of long lists.
const ROW_HEIGHT = 60;
const ROW_GAP = 2;

/** Rows of tasks, one after another; a long list draws only the rows near the view. */
const Rows = memo(function Rows({ tasks, Row }: { tasks: Task[]; Row: ComponentType<{ task: Task }> }) {
  const keys = useMemo(() => tasks.map((t) => t.id), [tasks]);
  const { attach, start, end, style } = useWindowedList(keys, ROW_HEIGHT, ROW_GAP);
  return (
    <div className="dwv-today__rows" ref={attach} style={style}>
      {tasks.slice(start, end).map((task) => (
        <Row key={task.id} task={task} />
      ))}
    </div>
  );
});

function TodayList({ sets }: { sets: TodaySets }) {
  let empty = null;
  if (sets.openToday.length === 0) {
    empty =
      sets.running.length > 0 ? (
        <p className="dwv-today__rest">Everything else for today is done.</p>
      ) : sets.doneToday.length > 0 ? (
        <EmptyState icon={ListChecks} title="All done for today" description="Nice work. Pull something in from this week if you have time." />
      ) : (
        <EmptyState icon={ListChecks} title="A clear day" description="Add what you want to get done above." />
      );
  }
  return (
    <section className="dwv-today__list" aria-label="Today">
      {sets.dayTotal > 0 && <ProgressBar label="Done today" value={sets.doneToday.length} max={sets.dayTotal} size={4} />}
      {sets.openToday.length > 0 && <Rows tasks={sets.openToday} Row={TodayRow} />}
      {empty}
    </section>
  );
}

/** Today: the greeting and summary, warnings, the add field, running work and what is left. */
export default function TodayPage() {
  const { tasks } = useTasks();
  const now = nowSeconds();
  const sets = todaySets(tasks ?? [], now);
  const date = new Date(now * 1000);
  return (
    <div className="dwv-today">
      <header className="dwv-today__head">
        <p className="dwv-today__date">{new Intl.DateTimeFormat(undefined, { weekday: 'long', month: 'long', day: 'numeric' }).format(date)}</p>
        <h2 className="dwv-today__greeting">{greeting(date.getHours())}</h2>
        <SummaryLine sets={sets} tasks={tasks} />
      </header>
      <Notices overdue={sets.overdue} nextReminder={sets.nextReminder} now={now} />
      <QuickAdd />
      {sets.running.map((task) => (
        <FocusCard key={task.id} task={task} />
      ))}
      <TodayList sets={sets} />
      {sets.doneToday.length > 0 && (
        <Fold icon={CheckCircle2} title="Done today" count={sets.doneToday.length}>
          <div className="dwv-today__fold">
            <Rows tasks={sets.doneToday} Row={TodayRow} />
          </div>
        </Fold>
      )}
      {sets.laterThisWeek.length > 0 && (
        <Fold icon={ArrowRight} title="Later this week" count={sets.laterThisWeek.length}>
          <div className="dwv-today__fold">
            <Rows tasks={sets.laterThisWeek} Row={LaterRow} />
          </div>
        </Fold>
      )}
    </div>
  );
}
