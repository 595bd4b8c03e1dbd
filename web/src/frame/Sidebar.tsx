import { ChevronLeft, ChevronRight } from 'lucide-react';
import { memo } from 'react';
import { IconButton } from '../components/Button';
import { LogoMark } from '../components/LogoMark';
import { PulseDot } from '../components/PulseDot';
import { Tooltip } from '../components/Tooltip';
import { formatDuration, isForToday, trackedNow } from '../data/format';
import type { Task } from '../data/types';
import { useTickingNow } from '../data/useTickingNow';
import { product } from '../product';
import { useTaskSelector, useTaskSheet } from './AppProvider';
import { usePage } from './PageContext';
import { PAGES } from './pages';

interface SidebarProps {
  collapsed: boolean;
  /** Absent in the drawer, which has no collapse button. */
  onToggleCollapse?: () => void;
}

/** The first task not done whose timer runs, in list order. */
const runningTask = (tasks: readonly Task[] | null) => tasks?.find((t) => t.status !== 'done' && t.timer_started_at != null) ?? null;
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

function PrivateStatus({ collapsed }: { collapsed: boolean }) {
  return (
    <div className="dwv-status">
      <span className="dwv-status__dot" aria-hidden="true" />
      <div className={collapsed ? 'dwv-visually-hidden' : 'dwv-status__text'}>
        <span className="dwv-status__title">On this computer</span>
        <span className="dwv-status__sub">Your plan stays private</span>
      </div>
    </div>
  );
}

/** The foot of the sidebar; redraws only when the running task changes (and each second while one runs). */
function Status({ collapsed }: { collapsed: boolean }) {
  const running = useTaskSelector(runningTask);
  return running ? <RunningStatus task={running} collapsed={collapsed} /> : <PrivateStatus collapsed={collapsed} />;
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
