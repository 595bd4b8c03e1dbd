import { memo } from 'react';
import { Panel } from '../../components/Panel';
import { Tooltip } from '../../components/Tooltip';
import { formatDuration } from '../../data/format';
import { chartScale, type DayTotal, type ReportFigures } from './figures';
import type { PeriodKind } from './period';

const short = (seconds: number) => formatDuration(seconds, 'short');

function Bar({ day, scale, hideLabel }: { day: DayTotal; scale: number; hideLabel: boolean }) {
  const tracked = day.seconds > 0;
  const label = (
    <>
      <strong>{day.long}</strong>
      <span>{tracked ? short(day.seconds) : 'No time tracked'}</span>
    </>
  );
  return (
    <Tooltip label={label} side="top" className="dwv-chart__tooltip">
      {/* Only days with time take the focus; the hidden table serves assistive technology. */}
      <div className="dwv-chart__column" tabIndex={tracked ? 0 : undefined}>
        <div className="dwv-chart__track">
          <div className="dwv-chart__bar" style={{ height: `${(day.seconds / scale) * 100}%` }} />
        </div>
        <span className={hideLabel ? 'dwv-chart__label dwv-chart__label--alternate' : 'dwv-chart__label'}>{day.short}</span>
      </div>
    </Tooltip>
  );
}

/** A bar per day of the period, scaled to the busiest day but never to less than an hour. */
export const TimeByDay = memo(function TimeByDay({ figures, kind }: { figures: ReportFigures; kind: PeriodKind }) {
  const scale = chartScale(figures);
  return (
    <Panel title="Time by day" className="dwv-reports__chart-panel">
      {figures.total === 0 ? (
        <p className="dwv-reports__quiet">
          No time tracked in this {kind}. Start a timer on a task and it shows up here.
        </p>
      ) : (
        <>
          <div
            className={`dwv-chart dwv-chart--${kind}`}
            role="img"
            aria-label={`Time tracked each day, ${short(figures.total)} in total`}
          >
            {figures.days.map((day, i) => (
              <Bar key={day.start} day={day} scale={scale} hideLabel={kind === 'month' && i % 2 === 0} />
            ))}
          </div>
          <table className="dwv-visually-hidden">
            <caption>Time tracked each day</caption>
            <tbody>
              {figures.days.map((day) => (
                <tr key={day.start}>
                  <th scope="row">{day.long}</th>
                  <td>{day.seconds > 0 ? short(day.seconds) : 'No time tracked'}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </>
      )}
    </Panel>
  );
});
