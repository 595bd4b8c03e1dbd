import { ChevronLeft, ChevronRight } from 'lucide-react';
import { memo, useEffect, useId, useRef, useState, type CSSProperties } from 'react';
import { IconButton } from '../components/Button';
import { LogoMark } from '../components/LogoMark';
import { PulseDot } from '../components/PulseDot';
import { Tooltip } from '../components/Tooltip';
import { formatDuration, isForToday, trackedNow } from '../data/format';
import { planService } from '../data/planService';
import type { Task } from '../data/types';
import { useLoaded, valueOf } from '../data/useLoaded';
import { useTickingNow } from '../data/useTickingNow';
import { product } from '../product';
import { usePlanLoads, useTaskSelector, useTaskSheet } from './AppProvider';
import { usePage } from './PageContext';
import { PAGES } from './pages';

interface SidebarProps {
  collapsed: boolean;
  /** Absent in the drawer, which has no collapse button. */
  onToggleCollapse?: () => void;
}

/** The tasks not done whose timers run, in list order (several may run at once). */
const runningTasks = (tasks: readonly Task[] | null) => tasks?.filter((t) => t.status !== 'done' && t.timer_started_at != null) ?? [];
const todayCount = (tasks: readonly Task[] | null) => tasks?.filter((t) => isForToday(t)).length ?? 0;

function RunningStatus({ task, collapsed }: { task: Task; collapsed: boolean }) {
  const now = useTickingNow(true);
  const { openTask } = useTaskSheet();
  return (
    <Tooltip label={task.title} side="right">
      <button type="button" className="dwv-status dwv-status--running" onClick={() => openTask(task)}>
        <PulseDot />
        <span className={collapsed ? 'dwv-visually-hidden' : 'dwv-status__text'}>
          <span className="dwv-status__title">{task.title}</span>{' '}
          <span className="dwv-status__sub dwv-tabular">{formatDuration(trackedNow(task, now), 'clock')} so far</span>
        </span>
      </button>
    </Tooltip>
  );
}

/** One running timer in the list that several running timers open. */
function RunningItem({ task, now, onOpen }: { task: Task; now: number; onOpen: (task: Task) => void }) {
  return (
    <li>
      <button type="button" className="dwv-status dwv-status--running" onClick={() => onOpen(task)}>
        <PulseDot />
        <span className="dwv-status__text">
          <span className="dwv-status__title">{task.title}</span>{' '}
          <span className="dwv-status__sub dwv-tabular">{formatDuration(trackedNow(task, now), 'clock')} so far</span>
        </span>
      </button>
    </li>
  );
}

/** "2 timers running": a button that opens the list of them, each opening its task. */
function RunningTimers({ tasks, collapsed }: { tasks: Task[]; collapsed: boolean }) {
  // Where the open list stands: fixed to the window, since the sidebar clips what leaves it; above
  // the button, or beside it when the sidebar is collapsed to icons.
  const [place, setPlace] = useState<CSSProperties | null>(null);
  const open = place !== null;
  const now = useTickingNow(true);
  const { openTask } = useTaskSheet();
  const listId = useId();
  const holder = useRef<HTMLDivElement>(null);
  const toggle = useRef<HTMLButtonElement>(null);
  const label = `${tasks.length} timers running`;

  // The list closes on Escape (the focus goes back to its button) and on a click elsewhere.
  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      setPlace(null);
      toggle.current?.focus();
    };
    const onPointer = (event: PointerEvent) => {
      if (!holder.current?.contains(event.target as Node)) setPlace(null);
    };
    document.addEventListener('keydown', onKey);
    document.addEventListener('pointerdown', onPointer);
    return () => {
      document.removeEventListener('keydown', onKey);
      document.removeEventListener('pointerdown', onPointer);
    };
  }, [open]);

  const choose = (task: Task) => {
    setPlace(null);
    openTask(task);
  };
  const flip = () => {
    if (open || !toggle.current) return setPlace(null);
    const at = toggle.current.getBoundingClientRect();
    setPlace(
      collapsed
        ? { left: at.right + 8, bottom: window.innerHeight - at.bottom }
        : { left: at.left, width: at.width, bottom: window.innerHeight - at.top + 4 },
    );
  };
  return (
    <div className="dwv-running" ref={holder}>
      {open && (
        <ul id={listId} className="dwv-running__list" aria-label="Running timers" style={place}>
          {tasks.map((task) => (
            <RunningItem key={task.id} task={task} now={now} onOpen={choose} />
          ))}
        </ul>
      )}
      <Tooltip label={label} side="right" enabled={collapsed}>
        <button
          ref={toggle}
          type="button"
          className="dwv-status dwv-status--running"
          aria-expanded={open}
          aria-controls={open ? listId : undefined}
          onClick={flip}
        >
          <PulseDot />
          <span className={collapsed ? 'dwv-visually-hidden' : 'dwv-status__text'}>
            <span className="dwv-status__title">{label}</span>{' '}
            <span className="dwv-status__sub">{tasks.map((t) => t.title).join(', ')}</span>
          </span>
        </button>
      </Tooltip>
    </div>
  );
}

// A status that cannot be had (a service without syncing) leaves the usual line.
const loadSyncStatus = async () => planService.syncStatus();

function PrivateStatus({ collapsed }: { collapsed: boolean }) {
  // With syncing on, how this computer stands with the others; loaded again with each load of the plan.
  const { loaded } = useLoaded(loadSyncStatus, { follow: usePlanLoads() });
  const syncLine = valueOf(loaded)?.line;
  return (
    <div className="dwv-status">
      <span className="dwv-status__dot" aria-hidden="true" />
      <div className={collapsed ? 'dwv-visually-hidden' : 'dwv-status__text'}>
        <span className="dwv-status__title">On this computer</span>
        <span className="dwv-status__sub">{syncLine || 'Your plan stays private'}</span>
      </div>
    </div>
  );
}

/** The foot of the sidebar; redraws only when the running tasks change (and each second while one runs). */
function Status({ collapsed }: { collapsed: boolean }) {
  const running = useTaskSelector(runningTasks);
  if (running.length === 0) return <PrivateStatus collapsed={collapsed} />;
  if (running.length === 1) return <RunningStatus task={running[0]} collapsed={collapsed} />;
  return <RunningTimers tasks={running} collapsed={collapsed} />;
}

/** The Today button's count; the space parts label and count in the accessible name. */
function TodayBadge() {
  const count = useTaskSelector(todayCount);
  if (count === 0) return null;
  return (
    <>
      {' '}
      <span className="dwv-badge">{count}</span>
    </>
  );
}

export const Sidebar = memo(function Sidebar({ collapsed, onToggleCollapse }: SidebarProps) {
  const { page, go } = usePage();
  return (
    <div className="dwv-sidebar__inner" data-collapsed={collapsed || undefined}>
      <div className="dwv-sidebar__head">
        <button type="button" className="dwv-brand" onClick={() => go('today')} aria-label={collapsed ? product.name : undefined}>
          <LogoMark size={28} />
          {!collapsed && <span className="dwv-brand__name">{product.name}</span>}
        </button>
        {onToggleCollapse && (
          <IconButton
            icon={collapsed ? ChevronRight : ChevronLeft}
            label={collapsed ? 'Expand sidebar' : 'Collapse sidebar'}
            size="sm"
            tooltipSide="right"
            onClick={onToggleCollapse}
            className="dwv-sidebar__collapse"
          />
        )}
      </div>
      <nav aria-label="Pages" className="dwv-nav">
        <ul>
          {PAGES.map(({ key, label, icon: Icon }) => (
            <li key={key}>
              <Tooltip label={label} side="right" enabled={collapsed}>
                <button
                  type="button"
                  className="dwv-nav__item"
                  aria-current={page === key ? 'page' : undefined}
                  aria-label={collapsed ? label : undefined}
                  onClick={() => go(key)}
                >
                  <Icon size={20} aria-hidden="true" />
                  {!collapsed && <span className="dwv-nav__label">{label}</span>}
                  {!collapsed && key === 'today' && <TodayBadge />}
                </button>
              </Tooltip>
            </li>
          ))}
        </ul>
      </nav>
      <div className="dwv-sidebar__foot">
        <Status collapsed={collapsed} />
      </div>
    </div>
  );
});
