import { useId, useRef, useState, type FormEvent } from 'react';
import { Button } from '../../components/Button';
import { Chooser } from '../../components/Chooser';
import { Dialog } from '../../components/Dialog';
import { TimeField } from '../../components/DateFields';
import { TextField } from '../../components/Field';
import { LinkButton } from '../../components/LinkButton';
import { SHORT_DAYS } from '../../data/format';
import type { Priority, Routine } from '../../data/types';
import { PRIORITIES } from '../../data/vocab';
import { DAY_BUTTONS, DAY_PRESETS, ESTIMATES, notReadyReason, presetDays, toggleDay } from './routineForm';

interface RoutineDialogProps {
  /** The routine to edit (one with a null id is new); null keeps the dialog closed. */
  routine: Routine | null;
  projects: readonly string[];
  /** Saves the working copy; answers whether it was saved, and the dialog then closes. */
  onSave: (routine: Routine) => Promise<boolean>;
  onClose: () => void;
}

const NO_ESTIMATE = 'none';
const estimateOptions = ESTIMATES.map((e) => ({ value: e.minutes == null ? NO_ESTIMATE : String(e.minutes), label: e.label }));
const priorityOptions = PRIORITIES.map(({ value, label }) => ({ value, label }));

/** Adds or edits a routine in a working copy that is dropped unless it is saved. */
export function RoutineDialog({ routine, projects, onSave, onClose }: RoutineDialogProps) {
  const formId = useId();
  const reasonId = useId();
  const what = useRef<HTMLInputElement>(null);
  const [source, setSource] = useState(routine);
  const [draft, setDraft] = useState<Routine | null>(routine);
  const [saving, setSaving] = useState(false);
  const [timeReadable, setTimeReadable] = useState(true);
  // Each opening starts from the routine given, never from an earlier working copy.
  if (routine !== source) {
    setSource(routine);
    setTimeReadable(true);
    if (routine) setDraft(routine);
  }

  const change = (fields: Partial<Routine>) => setDraft((current) => (current ? { ...current, ...fields } : current));
  const reason = draft ? notReadyReason(draft, timeReadable) : null;
  const ready = draft != null && reason == null && !saving;

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (!draft || !ready) return;
    setSaving(true);
    const saved = await onSave(draft);
    setSaving(false);
    if (saved) onClose();
  }

  const isNew = draft?.id == null;
  const estimate = draft?.estimate_minutes ?? null;
  const listed = ESTIMATES.some((e) => e.minutes === estimate);

  return (
    <Dialog
      open={routine != null}
      onClose={onClose}
      title={isNew ? 'New routine' : 'Edit routine'}
      initialFocus={what}
      footer={
        <>
          {reason && (
            <p id={reasonId} className="dwv-dialog__reason">
              {reason}
            </p>
          )}
          <Button variant="ghost" onClick={onClose}>
            Cancel
          </Button>
          <Button
            type="submit"
            form={formId}
            variant="primary"
            disabled={!draft || reason != null}
            aria-describedby={reason ? reasonId : undefined}
            busy={saving}
          >
            {isNew ? 'Add routine' : 'Save'}
          </Button>
        </>
      }
    >
      {draft && (
        <form id={formId} className="dwv-routine-form" onSubmit={submit}>
          <TextField
            ref={what}
            label="What"
            placeholder="Check site emails"
            value={draft.title}
            onChange={(e) => change({ title: e.target.value })}
          />
          <div className="dwv-routine-form__days">
            <div className="dwv-routine-form__days-head">
              <span className="dwv-field__label">Repeats on</span>
              <span className="dwv-routine-form__presets">
                {DAY_PRESETS.map((preset) => (
                  <LinkButton key={preset} onClick={() => change({ days: presetDays(preset) })}>
                    {preset}
                  </LinkButton>
                ))}
              </span>
            </div>
            <div className="dwv-routine-form__day-buttons" role="group" aria-label="Days">
              {DAY_BUTTONS.map((day) => (
                <button
                  key={day}
                  type="button"
                  className="dwv-routine-form__day"
                  aria-pressed={draft.days.includes(day)}
                  onClick={() => change({ days: toggleDay(draft.days, day) })}
                >
                  {SHORT_DAYS[day]}
                </button>
              ))}
            </div>
          </div>
          <div className="dwv-routine-form__grid">
            <TimeField
              label="Remind me at"
              placeholder="No reminder"
              description="Leave empty for no reminder."
              value={draft.remind_minute}
              onCommit={(minute) => change({ remind_minute: minute })}
              onReadable={setTimeReadable}
            />
            <Chooser
              label="Takes about"
              options={estimateOptions}
              value={estimate == null ? NO_ESTIMATE : String(estimate)}
              shown={listed ? undefined : String(estimate)}
              onChange={(value) => change({ estimate_minutes: value === NO_ESTIMATE ? null : Number(value) })}
            />
            <Chooser<Priority>
              label="Priority"
              options={priorityOptions}
              value={draft.priority}
              onChange={(priority) => change({ priority })}
            />
            <TextField
              label="Project"
              placeholder="Optional"
              suggestions={projects}
              value={draft.project}
              onChange={(e) => change({ project: e.target.value })}
            />
          </div>
        </form>
      )}
    </Dialog>
  );
}
