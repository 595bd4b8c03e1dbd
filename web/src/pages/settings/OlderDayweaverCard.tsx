import { useState } from 'react';
import { Button } from '../../components/Button';
import { Panel } from '../../components/Panel';
import { errorText } from '../../data/bridge';
import { importSummaryText, relativeTime } from '../../data/format';
import { planService } from '../../data/planService';
import { useLoaded, valueOf } from '../../data/useLoaded';
import { useTaskMethods } from '../../frame/AppProvider';
import { useToasts } from '../../frame/toasts/Toasts';

/** Bringing over the older workspace's plan; shown only when its data file was found. */
export function OlderDayweaverCard() {
  const { loaded, reload } = useLoaded(planService.dayweaverStatus);
  const { refresh } = useTaskMethods();
  const toasts = useToasts();
  const [busy, setBusy] = useState(false);
  const status = valueOf(loaded);
  if (!status?.path) return null;
  const imported = status.imported_at != null;

  async function bringOver() {
    setBusy(true);
    try {
      const summary = await planService.dayweaverImport();
      await refresh();
      toasts.add({ title: 'Checked the older Dayweaver', description: `Brought in ${importSummaryText(summary)}.`, tone: 'success' });
      await reload();
    } catch (error) {
      toasts.add({ title: "Couldn't bring over the older plan", description: errorText(error), tone: 'danger' });
    } finally {
      setBusy(false);
    }
  }

  const intro = imported
    ? `Tasks, events, notes and routines from the older Dayweaver were brought over ${relativeTime(status.imported_at)}.`
    : 'The older Dayweaver is on this computer. Its tasks, events, notes and routines can be brought over.';
  return (
    <Panel level={3} title="Older Dayweaver">
      <p className="dwv-settings__text">{intro} Its own files are only read, never changed.</p>
      <p className="dwv-settings__path">{status.path}</p>
      <div>
        <Button variant="secondary" size="sm" busy={busy} onClick={() => void bringOver()}>
          {imported ? 'Bring in anything new' : 'Bring over my plan'}
        </Button>
      </div>
    </Panel>
  );
}
