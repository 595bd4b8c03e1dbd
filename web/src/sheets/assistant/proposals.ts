// Reading the assistant's proposals: how each is shown, and the task patch or routine it becomes.
// The answer comes from an outside service, so every value is checked for its type before use.
import {
  daysSummary,
  dueDateToEpoch,
  formatMinutes,
  localDateTimeToEpoch,
  locale,
  minuteToTime,
  reminderLabel,
} from '../../data/format';
import type { AssistantAnswer, AssistantProposal, Priority, Routine, Status, Task, TaskPatch } from '../../data/types';
import { bucketLabel, priorityOption, statusOption } from '../../data/vocab';

/** A present text: a string that is not empty. */
function text(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

/** A present number: a finite number that is not 0. */
function count(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) && value !== 0 ? value : undefined;
}

/** The answer as the panel shows it; anything but an object with a list of proposals has none. */
export function readAnswer(value: unknown): AssistantAnswer {
  const answer = (value && typeof value === 'object' ? value : {}) as Partial<Record<keyof AssistantAnswer, unknown>>;
  const actions = Array.isArray(answer.actions) ? answer.actions : [];
  return {
    reply: typeof answer.reply === 'string' ? answer.reply : '',
    actions: actions.filter((a): a is AssistantProposal => a != null && typeof a === 'object' && !Array.isArray(a)),
  };
}

export type ProposalKind = 'task' | 'change' | 'routine' | 'note';

export function kindOf(proposal: AssistantProposal): ProposalKind {
  switch (proposal.type) {
    case 'update_task':
      return 'change';
    case 'add_routine':
      return 'routine';
    case 'add_note':
      return 'note';
    default:
      return 'task';
  }
}

export function proposalTitle(proposal: AssistantProposal, tasks: readonly Task[]): string {
  switch (kindOf(proposal)) {
    case 'change': {
      const task = tasks.find((t) => t.id === proposal.task_id);
      return `Change “${task?.title ?? 'a task'}”`;
    }
    case 'routine':
      return `New routine: ${text(proposal.title) ?? ''}`;
    case 'note':
      return `Quick note: ${text(proposal.notes) ?? text(proposal.title) ?? ''}`;
    default:
      return `New task: ${text(proposal.title) ?? ''}`;
  }
}

const TIME_OF_DAY = /^\d{1,2}:\d{2}$/;

function dueText(date: string): string | undefined {
  const seconds = dueDateToEpoch(date);
  if (seconds == null) return undefined;
  const options: Intl.DateTimeFormatOptions = { weekday: 'short', day: 'numeric', month: 'short' };
  return new Intl.DateTimeFormat(locale(), options).format(new Date(seconds * 1000));
}

function minuteOf(time: string): number | null {
  const [hours, minutes] = time.split(':');
  const digits = /^\d+$/;
  if (!digits.test(hours ?? '') || !digits.test(minutes ?? '')) return null;
  return Number(hours) * 60 + Number(minutes);
}

/** The small line under a proposal's title, its parts joined by " · ". */
export function proposalDetails(proposal: AssistantProposal): string {
  const parts: string[] = [];
  if (kindOf(proposal) === 'note') return '';
  if (kindOf(proposal) === 'routine') {
    const days = Array.isArray(proposal.days) ? proposal.days : [];
    const summary = daysSummary(days);
    if (summary) parts.push(summary);
    const time = text(proposal.remind_time);
    if (time && TIME_OF_DAY.test(time)) parts.push(`at ${minuteToTime(minuteOf(time)!)}`);
  }
  const status = text(proposal.status);
  if (status) parts.push(statusOption(status).label);
  const bucket = text(proposal.bucket);
  if (bucket) parts.push(bucketLabel(bucket));
  const priority = text(proposal.priority);
  if (priority) parts.push(`${priorityOption(priority).label} priority`);
  const due = text(proposal.due_date) && dueText(proposal.due_date!);
  if (due) parts.push(`due ${due}`);
  const remind = text(proposal.remind_at) ? localDateTimeToEpoch(proposal.remind_at!) : null;
  if (remind != null) parts.push(`reminder ${reminderLabel(remind)}`);
  const estimate = formatMinutes(count(proposal.estimate_minutes));
  if (estimate) parts.push(estimate);
  const project = text(proposal.project);
  if (project && kindOf(proposal) !== 'change') parts.push(project);
  return parts.join(' · ');
}

/**
 * The task patch a create_task or update_task proposal asks for: only the values it gives. A new
 * task is created in its bucket and project already, and keeps the title it was created with.
 * A date or time the panel cannot read is left out rather than clearing the task's own, since the
 * user was never shown that change.
 */
export function patchFromProposal(proposal: AssistantProposal, kind: 'task' | 'change'): TaskPatch {
  const patch: TaskPatch = {};
  const title = text(proposal.title);
  if (kind === 'change' && title) patch.title = title;
  const notes = text(proposal.notes);
  if (notes) patch.notes = notes;
  const status = text(proposal.status);
  if (status) patch.status = status as Status;
  const priority = text(proposal.priority);
  if (priority) patch.priority = priority as Priority;
  const bucket = text(proposal.bucket);
  if (kind === 'change' && bucket) patch.bucket = bucket as TaskPatch['bucket'];
  const project = text(proposal.project);
  if (kind === 'change' && project) patch.project = project;
  const estimate = count(proposal.estimate_minutes);
  if (estimate) patch.estimate_minutes = estimate;
  const due = text(proposal.due_date) ? dueDateToEpoch(proposal.due_date!) : null;
  if (due != null) patch.due_at = due;
  const remind = text(proposal.remind_at) ? localDateTimeToEpoch(proposal.remind_at!) : null;
  if (remind != null) patch.remind_at = remind;
  return patch;
}

/** The new routine an add_routine proposal describes; weekdays when it names no days. */
export function routineFromProposal(proposal: AssistantProposal): Routine {
  const days = Array.isArray(proposal.days) && proposal.days.length > 0 ? proposal.days : [1, 2, 3, 4, 5];
  const time = text(proposal.remind_time);
  return {
    id: null,
    title: text(proposal.title) ?? 'Routine',
    project: text(proposal.project) ?? '',
    priority: (text(proposal.priority) ?? 'normal') as Priority,
    estimate_minutes: count(proposal.estimate_minutes) ?? null,
    days,
    remind_minute: time ? minuteOf(time) : null,
    active: true,
  };
}

/** The primary button's text for the marks: how many of the proposals will be made. */
export function makeButtonText(marks: readonly boolean[]): string {
  const on = marks.filter(Boolean).length;
  if (on === marks.length) return 'Make these changes';
  return `Make ${on} change${on === 1 ? '' : 's'}`;
}
