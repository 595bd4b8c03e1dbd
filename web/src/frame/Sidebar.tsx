import { ChevronLeft, ChevronRight } from 'lucide-react';
import { IconButton } from '../components/Button';
import { LogoMark } from '../components/LogoMark';
import { PulseDot } from '../components/PulseDot';
import { Tooltip } from '../components/Tooltip';
import { formatDuration, isForToday, trackedNow } from '../data/format';
import { tickingNow } from '../data/tickingNow';
import type { Task } from '../data/types';
import { product } from '../product';
import { useApp } from './AppProvider';
import { usePage } from './PageContext';
import { PAGES } from './pages';

interface SidebarProps {
  collapsed: boolean;
  /** Absent in the drawer, which has no collapse button. */
  onToggleCollapse?: () => void;
}

function RunningStatus({ task, collapsed }: { task: Task; collapsed: boolean }) {
  const now = tickingNow(true);
  return (
    <div className="dwv-status">
      <PulseDot />
      <div className={collapsed ? 'dwv-visually-hidden' : 'dwv-status__text'}>
        <span className="dwv-status__title">{task.title}</span>
        <span className="dwv-status__sub dwv-tabular">{formatDuration(trackedNow(task, now), 'clock')} so far</span>
      </div>
    </div>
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

export function Sidebar({ collapsed, onToggleCollapse }: SidebarProps) {
  const { actions } = useApp();
  const { page, go } = usePage();
  const tasks = actions.tasks ?? [];
  const todayCount = tasks.filter((t) => isForToday(t)).length;
  const running = tasks.find((t) => t.status !== 'done' && t.timer_started_at != null);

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
          {PAGES.map(({ key, label, icon: Icon }) => {
            const count = key === 'today' ? todayCount : 0;
            return (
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
                    {/* The space parts label and count in the accessible name; flex layout drops it. */}
                    {!collapsed && count > 0 && (
                      <>
                        {' '}
                        <span className="dwv-badge">{count}</span>
                      </>
                    )}
                  </button>
                </Tooltip>
              </li>
            );
          })}
        </ul>
      </nav>
      <div className="dwv-sidebar__foot">
        {running ? <RunningStatus task={running} collapsed={collapsed} /> : <PrivateStatus collapsed={collapsed} />}
      </div>
    </div>
  );
}
