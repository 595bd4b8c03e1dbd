import { ChevronLeft, ChevronRight, Copy, Download, Sheet } from 'lucide-react';
import { useEffect, useMemo, useState } from 'react';
import { Button, IconButton } from '../../components/Button';
import { LinkButton } from '../../components/LinkButton';
import { Spinner } from '../../components/Spinner';
import { Segmented } from '../../components/Toggles';
import { usePlanLoads } from '../../frame/AppProvider';
import { useToasts } from '../../frame/toasts/Toasts';
import { errorText, isDesktop } from '../../data/bridge';
import { planService } from '../../data/planService';
import type { Report } from '../../data/types';
import { dialogs } from '../../shell';
import { reportFigures } from './figures';
import { FigureCards } from './FigureCards';
import { reportMarkdown } from './markdown';
import { csvFileName, periodDays, periodHeading, periodLabel, periodRange, reportFileName, type PeriodKind } from './period';
import { DonePanel, EstimatesPanel, OverduePanel, WhereTimeWent } from './ReportPanels';
import { TimeByDay } from './TimeByDay';
import './reports.css';

const KINDS = [
  { value: 'week', label: 'Week' },
  { value: 'month', label: 'Month' },
] as const;

/** One calendar week or month looked back on: figures, time by day and project, done and overdue. */
export default function ReportsPage() {
  const toasts = useToasts();
  const [kind, setKind] = useState<PeriodKind>('week');
  const [offset, setOffset] = useState(0);
  const [loaded, setLoaded] = useState<{ from: number; to: number; report: Report } | null>(null);

  const period = useMemo(() => periodRange(kind, offset), [kind, offset]);
  const { start, end } = period;
  // Loaded again when the plan changed elsewhere or a change was undone; the report before stays meanwhile.
  const loads = usePlanLoads();

  useEffect(() => {
    let current = true;
    planService.report(start, end).then(
      (report) => current && setLoaded({ from: start, to: end, report }),
      (error) => current && toasts.add({ title: "Couldn't build the report", description: errorText(error), tone: 'danger' }),
    );
    return () => {
      current = false;
    };
  }, [start, end, toasts, loads]);

  // A report for another range is never shown: the spinner stands in until this range's arrives.
  const report = loaded && loaded.from === start && loaded.to === end ? loaded.report : null;
  const figures = useMemo(() => report && reportFigures(report, periodDays(period)), [report, period]);
  const heading = periodHeading(period);
  const word = kind;

  async function copy() {
    if (!report || !figures) return;
    try {
      await navigator.clipboard.writeText(reportMarkdown(heading, report, figures));
      toasts.add({ title: 'Report copied', description: 'Paste it into an email or document.', tone: 'success' });
    } catch {
      toasts.add({ title: "Couldn't copy the report", tone: 'danger' });
    }
  }

  async function save() {
    if (!report || !figures) return;
    try {
      const { saveFile } = await dialogs();
      const path = await saveFile({ defaultPath: reportFileName(period), filters: [{ name: 'Markdown', extensions: ['md'] }] });
      if (!path) return;
      await planService.saveTextFile(path, reportMarkdown(heading, report, figures));
      toasts.add({ title: 'Report saved', description: path, tone: 'success' });
    } catch (error) {
      toasts.add({ title: "Couldn't save the report", description: errorText(error), tone: 'danger' });
    }
  }

  // The period's time entries, one row each, for a spreadsheet or an invoice; built by the plan.
  async function saveCsv() {
    try {
      const { saveFile } = await dialogs();
      const path = await saveFile({ defaultPath: csvFileName(period), filters: [{ name: 'CSV', extensions: ['csv'] }] });
      if (!path) return;
      await planService.saveTextFile(path, await planService.reportCsv(start, end));
      toasts.add({ title: 'Time entries saved', description: path, tone: 'success' });
    } catch (error) {
      toasts.add({ title: "Couldn't save the time entries", description: errorText(error), tone: 'danger' });
    }
  }

  return (
    <div className="dwv-reports">
      <div className="dwv-reports__bar">
        <div className="dwv-reports__period">
          <div className="dwv-reports__kind">
            <Segmented
              label="Period"
              hideLabel
              options={KINDS}
              value={kind}
              onChange={(next) => {
                setKind(next);
                setOffset(0);
              }}
            />
          </div>
          <IconButton icon={ChevronLeft} label={`Previous ${word}`} onClick={() => setOffset((o) => o - 1)} />
          <h2 className="dwv-reports__label dwv-tabular">{periodLabel(period)}</h2>
          <IconButton
            icon={ChevronRight}
            label={`Next ${word}`}
            disabled={offset === 0}
            onClick={() => setOffset((o) => Math.min(0, o + 1))}
          />
          {offset !== 0 && <LinkButton onClick={() => setOffset(0)}>This {word}</LinkButton>}
        </div>
        <div className="dwv-reports__actions">
          <Button icon={Copy} disabled={!report} onClick={copy}>
            Copy
          </Button>
          {isDesktop() && (
            <Button icon={Download} disabled={!report} onClick={save}>
              Save as file
            </Button>
          )}
          {isDesktop() && (
            <Button icon={Sheet} disabled={!report} onClick={saveCsv}>
              Save as CSV
            </Button>
          )}
        </div>
      </div>
      {!report || !figures ? (
        <div className="dwv-reports__loading">
          <Spinner label="Building the report" />
        </div>
      ) : (
        <>
          <FigureCards report={report} figures={figures} kind={kind} />
          <div className="dwv-reports__pair dwv-reports__pair--wide">
            <TimeByDay figures={figures} kind={kind} />
            <WhereTimeWent figures={figures} />
          </div>
          <div className="dwv-reports__pair">
            <DonePanel figures={figures} kind={kind} />
            {report.overdue.length > 0 && <OverduePanel tasks={report.overdue} />}
          </div>
          <EstimatesPanel estimates={report.estimates} done={report.done} kind={kind} />
        </>
      )}
    </div>
  );
}
