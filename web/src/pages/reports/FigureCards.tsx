import { CircleCheck, CirclePlus, Clock, TrendingUp, type LucideIcon } from 'lucide-react';
import { formatDuration } from '../../data/format';
import type { Report } from '../../data/types';
import type { ReportFigures } from './figures';
import type { PeriodKind } from './period';

function Card({ label, value, note, icon: Icon }: { label: string; value: string; note?: string; icon: LucideIcon }) {
  return (
    <div className="dwv-figure">
      <div className="dwv-figure__text">
        <span className="dwv-figure__label">{label}</span>
        <span className="dwv-figure__value dwv-tabular">{value}</span>
        {note && <span className="dwv-figure__note dwv-tabular">{note}</span>}
      </div>
      <span className="dwv-figure__icon">
        <Icon size={20} aria-hidden="true" />
      </span>
    </div>
  );
}

/** "Monday" for a week, "Dec 7" for a month, out of the day's long label "Monday, Dec 7". */
function busiestName(long: string, kind: PeriodKind): string {
  const comma = long.indexOf(', ');
  if (comma < 0) return long;
  return kind === 'week' ? long.slice(0, comma) : long.slice(comma + 2);
}

export function FigureCards({ report, figures, kind }: { report: Report; figures: ReportFigures; kind: PeriodKind }) {
  const { busiest } = figures;
  return (
    <div className="dwv-reports__figures">
      <Card label="Done" value={String(report.done.length)} icon={CircleCheck} />
      <Card label="Time tracked" value={formatDuration(figures.total, 'short')} icon={Clock} />
      <Card label="Added" value={String(report.added)} icon={CirclePlus} />
      <Card
        label="Busiest day"
        value={busiest ? busiestName(busiest.long, kind) : 'None yet'}
        note={busiest ? formatDuration(busiest.seconds, 'short') : undefined}
        icon={TrendingUp}
      />
    </div>
  );
}
