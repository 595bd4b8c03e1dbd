import { useState } from 'react';
import { Button } from '../../components/Button';
import { TextField } from '../../components/Field';
import { Panel } from '../../components/Panel';
import { errorText } from '../../data/bridge';
import { relativeTime } from '../../data/format';
import { planService } from '../../data/planService';
import type { OtherComputer, SyncStatus } from '../../data/types';
import { useLoaded, valueOf } from '../../data/useLoaded';
import { usePlanLoads, useTaskMethods } from '../../frame/AppProvider';
import { useToasts } from '../../frame/toasts/Toasts';
import { openFolder } from '../../shell/dialog';

function computerLine(computer: OtherComputer): string {
  const wrote = computer.wrote_at > 0 ? `last wrote ${relativeTime(computer.wrote_at)}` : 'has not written yet';
  const step = computer.in_step ? 'in step' : 'catching up';
  return `${wrote} · ${step}`;
}

/** Syncing the plan with the user's other computers through a folder a sync app keeps in step. */
export function OtherComputersCard() {
  // Loaded again with each load of the plan, which follows what another computer's changes bring.
  const { loaded, replace } = useLoaded(planService.syncStatus, { follow: usePlanLoads() });
  const { refresh } = useTaskMethods();
  const toasts = useToasts();
  const [busy, setBusy] = useState(false);
  const shown = valueOf(loaded);
  // What is typed in the name field, until it is saved or left.
  const [draft, setDraft] = useState<string | null>(null);
  const name = draft ?? shown?.name ?? '';

  async function act(run: () => Promise<SyncStatus | null>, failed: string) {
    setBusy(true);
    try {
      const next = await run();
      if (next) {
        replace(next);
        await refresh();
      }
    } catch (error) {
      toasts.add({ title: failed, description: errorText(error), tone: 'danger' });
    } finally {
      setBusy(false);
    }
  }

  const choose = () =>
    act(async () => {
      const folder = await openFolder({ title: 'Choose the folder your computers share' });
      return folder == null ? null : planService.startSync(folder);
    }, "Couldn't sync through that folder");

  const rename = () => {
    const trimmed = name.trim();
    setDraft(null);
    if (!shown || trimmed === shown.name) return;
    void act(() => planService.renameComputer(trimmed), "Couldn't rename this computer");
  };

  if (!shown) return null;
  return (
    <Panel level={3} title="Your other computers">
      <p className="dwv-settings__text">
        Keep one plan on several computers. Choose a folder that a sync app such as Syncthing keeps in step between them; each
        computer writes its changes there and reads the others&apos;. No server is involved.
      </p>
      {shown.on && <p className="dwv-settings__path">{shown.folder}</p>}
      {shown.problem && (
        <p className="dwv-settings__text" role="alert">
          {shown.problem}
        </p>
      )}
      <TextField
        label="This computer's name"
        value={name}
        maxLength={60}
        onChange={(event) => setDraft(event.target.value)}
        onBlur={rename}
        onKeyDown={(event) => {
          if (event.key === 'Enter') rename();
        }}
      />
      {shown.on && (
        <ul className="dwv-settings__computers" aria-label="Other computers">
          {shown.computers.length === 0 && <li className="dwv-settings__text">No other computer has written to the folder yet.</li>}
          {shown.computers.map((computer) => (
            <li key={computer.name} className="dwv-settings__text">
              <strong>{computer.name}</strong> {computerLine(computer)}
              {computer.unreadable && <span role="alert"> · {computer.unreadable}</span>}
            </li>
          ))}
        </ul>
      )}
      <div className="dwv-settings__actions">
        <Button variant="secondary" size="sm" busy={busy} onClick={() => void choose()}>
          {shown.on ? 'Choose another folder' : 'Choose a folder'}
        </Button>
        {shown.on && (
          <Button variant="ghost" size="sm" disabled={busy} onClick={() => void act(() => planService.stopSync(), "Couldn't stop syncing")}>
            Stop syncing
          </Button>
        )}
      </div>
    </Panel>
  );
}
