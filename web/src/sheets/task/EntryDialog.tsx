import { useState, type FormEvent } from 'react';
import { Button } from '../../components/Button';
import { Chooser } from '../../components/Chooser';
import { DateTimeField } from '../../components/DateFields';
import { Dialog } from '../../components/Dialog';
import { TextField } from '../../components/Field';
import { Segmented } from '../../components/Toggles';
import { formatDuration, nowSeconds } from '../../data/format';
import { planService } from '../../data/planService';
import type { Task, TaskTime, TimeEntry } from '../../data/types';
import { useTaskSelector } from '../../frame/AppProvider';
import { spanText } from './entryText';
import { useFailureToast } from './useFailureToast';

/** What the dialog does: add time by hand, or change, split or move one entry. */
export type EntryEdit = { kind: 'add' } | { kind: 'change' | 'split' | 'move'; entry: TimeEntry };

const TITLES = { add: 'Add time', change: 'Change the time', split: 'Split the time', move: 'Move the time' } as const;
const FAILURES = {
  add: "Couldn't add the time",
  change: "Couldn't change the time",
  split: "Couldn't split the time",
  move: "Couldn't move the time",
} as const;
const ENDS = [
  { value: 'length', label: 'Length' },
  { value: 'end', label: 'End' },
] as const;

const wholeMinute = (seconds: number) => Math.floor(seconds / 60) * 60;

/**
 * The fields of one correction: a start and a length or an end for new time, a start and an end for
 * a change, the moment to split at, or the task to move to. The native side checks what is sent
 * and its refusal shows as a toast, the dialog staying open to try again.
 */
export function EntryDialog({
  task,
  edit,
  close,
  done,
}: {
  task: Task;
  edit: EntryEdit;
  close: () => void;
  done: (answer: TaskTime, moved: boolean) => void;
}) {
  const fail = useFailureToast();
  const entry = edit.kind === 'add' ? null : edit.entry;
  // New time defaults to the hour before now, whole minutes.
  const [start, setStart] = useState<number | null>(entry?.started_at ?? wholeMinute(nowSeconds()) - 3600);
  const [end, setEnd] = useState<number | null>(entry?.ended_at ?? wholeMinute(nowSeconds()));
  const [endBy, setEndBy] = useState<'length' | 'end'>('length');
  const [minutes, setMinutes] = useState('60');
  const [at, setAt] = useState<number | null>(entry ? wholeMinute((entry.started_at + entry.ended_at) / 2) : null);
  const others = useTaskSelector((tasks) => (tasks ?? []).filter((t) => t.id !== task.id));
  const [target, setTarget] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  function send(): Promise<TaskTime> | string {
    if (edit.kind === 'split') return at == null ? 'Choose when to split it.' : planService.splitTime(task.id, edit.entry.id, at);
    if (edit.kind === 'move') return target == null ? 'Choose the task to move it to.' : planService.moveTime(task.id, edit.entry.id, Number(target));
    if (start == null) return 'Choose when it started.';
    if (edit.kind === 'add' && endBy === 'length') {
      const length = Number(minutes);
      if (!Number.isFinite(length) || length <= 0) return 'Give the length in minutes.';
      return planService.addTime(task.id, start, start + Math.round(length * 60));
    }
    if (end == null) return 'Choose when it ended.';
    return edit.kind === 'add' ? planService.addTime(task.id, start, end) : planService.changeTime(task.id, edit.entry.id, start, end);
  }

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (busy) return;
    const sent = send();
    if (typeof sent === 'string') return fail(FAILURES[edit.kind], sent);
    setBusy(true);
    try {
      done(await sent, edit.kind === 'move');
    } catch (error) {
      fail(FAILURES[edit.kind], error);
    } finally {
      setBusy(false);
    }
  }

  return (
    <Dialog
      open
      onClose={close}
      title={TITLES[edit.kind]}
      footer={
        <>
          <Button variant="ghost" onClick={close}>
            Cancel
          </Button>
          <Button variant="primary" type="submit" form={`entry-${task.id}`} busy={busy}>
            {edit.kind === 'add' ? 'Add' : edit.kind === 'split' ? 'Split' : edit.kind === 'move' ? 'Move' : 'Save'}
          </Button>
        </>
      }
    >
      <form id={`entry-${task.id}`} className="dwv-entry-form" onSubmit={submit}>
        {entry && (
          <p className="dwv-entry-form__what">
            {spanText(entry.started_at, entry.ended_at)} ({formatDuration(entry.ended_at - entry.started_at, 'short')})
          </p>
        )}
        {(edit.kind === 'add' || edit.kind === 'change') && (
          <>
            <DateTimeField label="Start" placeholder="When it started" value={start} onCommit={setStart} />
            {edit.kind === 'add' && <Segmented label="Until" options={ENDS} value={endBy} onChange={setEndBy} />}
            {edit.kind === 'add' && endBy === 'length' ? (
              <TextField label="Minutes" type="number" min={1} inputMode="numeric" value={minutes} onChange={(e) => setMinutes(e.target.value)} />
            ) : (
              <DateTimeField label="End" placeholder="When it ended" value={end} onCommit={setEnd} />
            )}
          </>
        )}
        {edit.kind === 'split' && <DateTimeField label="Split at" placeholder="Where the second part starts" value={at} onCommit={setAt} />}
        {edit.kind === 'move' && (
          <Chooser
            label="Move to"
            options={others.map((t) => ({ value: String(t.id), label: t.title }))}
            value={target}
            onChange={setTarget}
          />
        )}
      </form>
    </Dialog>
  );
}
