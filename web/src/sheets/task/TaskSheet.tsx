import { Trash2 } from 'lucide-react';
import { Button } from '../../components/Button';
import { Chooser } from '../../components/Chooser';
import { DayField } from '../../components/DateFields';
import { relativeTime } from '../../data/format';
import { dayOf, localSeconds } from '../../data/typedDates';
import type { Bucket, Priority, TaskPatch } from '../../data/types';
import { BUCKETS, PRIORITIES } from '../../data/vocab';
import { useProjects, useTaskMethods } from '../../frame/AppProvider';
import type { TaskSheetProps } from '../sheetProps';
import { estimateChoices, estimateMinutes, estimateValue } from './estimates';
import { FilesSection } from './FilesSection';
import { ReminderBlock } from './ReminderBlock';
import { SaveOnBlurField } from './SaveOnBlurField';
import { StatusPills } from './StatusPills';
import { TimerCard } from './TimerCard';
import { UpdatesSection } from './UpdatesSection';
import './taskSheet.css';

/** A due date means the end of that working day, 17:00 local. */
const DUE_MINUTE = 17 * 60;

/** The task in full: every edit is sent the moment it is made, one field at a time. */
export default function TaskSheet({ task, close }: TaskSheetProps) {
  const { update, remove } = useTaskMethods();
  const projects = useProjects();
  const save = (patch: TaskPatch) => void update(task.id, patch);
  const saveText = (key: 'title' | 'project' | 'notes') => async (text: string) => {
    const saved = await update(task.id, { [key]: text });
    return saved ? saved[key] : null;
  };

  return (
    <div className="dwv-task-sheet">
      <SaveOnBlurField label="Title" value={task.title} onSave={saveText('title')} className="dwv-task-sheet__title" />
      <StatusPills task={task} save={save} />
      <TimerCard task={task} />
      <div className="dwv-task-sheet__grid">
        <Chooser<Priority> label="Priority" options={PRIORITIES} value={task.priority} onChange={(priority) => priority && save({ priority })} />
        <Chooser<Bucket> label="When" options={BUCKETS} value={task.bucket} onChange={(bucket) => bucket && save({ bucket })} />
        <DayField
          label="Due"
          placeholder="No due date"
          value={task.due_at == null ? null : dayOf(new Date(task.due_at * 1000))}
          onCommit={(day) => save({ due_at: day && localSeconds(day, DUE_MINUTE) })}
        />
        <Chooser
          label="Estimate"
          options={estimateChoices(task.estimate_minutes)}
          value={estimateValue(task.estimate_minutes)}
          onChange={(value) => value && save({ estimate_minutes: estimateMinutes(value) })}
        />
      </div>
      <ReminderBlock task={task} save={save} />
      <SaveOnBlurField label="Project" value={task.project} onSave={saveText('project')} placeholder="Client, area or project" suggestions={projects} />
      <SaveOnBlurField label="Notes" value={task.notes} onSave={saveText('notes')} placeholder="Details, links, next steps" multiline />
      <FilesSection task={task} />
      <UpdatesSection task={task} />
      <footer className="dwv-task-sheet__foot">
        <span>Added {relativeTime(task.created_at)}</span>
        <Button
          variant="ghost"
          size="sm"
          icon={Trash2}
          onClick={() => {
            close();
            void remove(task);
          }}
        >
          Delete task
        </Button>
      </footer>
    </div>
  );
}
