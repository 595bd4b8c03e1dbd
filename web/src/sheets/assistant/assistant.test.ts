import { afterEach, describe, expect, it, vi } from 'vitest';
import { makeTask } from '../../data/testTasks';
import type { AssistantProposal, BatchCall, Task } from '../../data/types';
import { GONE_TASK, makeChanges, type ChangeService } from './makeChanges';
import { makeButtonText, patchFromProposal, proposalDetails, proposalTitle, readAnswer, routineFromProposal } from './proposals';
import { buildRequest } from './request';

// Tests run in America/New_York.
const local = (y: number, mo: number, d: number, h = 0, mi = 0) => new Date(y, mo - 1, d, h, mi).getTime() / 1000;

afterEach(() => vi.restoreAllMocks());

describe('the request', () => {
  it('sends the first 150 open tasks in list order with only the listed fields', () => {
    const tasks = Array.from({ length: 210 }, (_, i) =>
      makeTask(i + 1, { status: i % 21 === 0 ? 'done' : 'todo', project: `P${i % 7}`, notes: 'private', sort_order: i }),
    );
    const request = buildRequest('Plan my day', tasks, new Date(2026, 11, 14, 9, 5));
    expect(request.tasks).toHaveLength(150);
    expect(request.tasks.map((t) => t.id)).toEqual(
      tasks.filter((t) => t.status !== 'done').slice(0, 150).map((t) => t.id),
    );
    expect(Object.keys(request.tasks[0])).toEqual(['id', 'title', 'status', 'priority', 'bucket', 'project', 'due_date']);
    expect(request.message).toBe('Plan my day');
  });

  it('never sends done tasks but does send their projects, first occurrence first, at most 60', () => {
    const tasks: Task[] = [
      makeTask(1, { status: 'done', project: 'Archive' }),
      makeTask(2, { project: 'Home' }),
      makeTask(3, { project: '' }),
      makeTask(4, { project: 'Archive' }),
      ...Array.from({ length: 80 }, (_, i) => makeTask(10 + i, { project: `Project ${i}` })),
    ];
    const request = buildRequest('x', tasks, new Date());
    expect(request.tasks.map((t) => t.id)).not.toContain(1);
    expect(request.projects.slice(0, 3)).toEqual(['Archive', 'Home', 'Project 0']);
    expect(request.projects).toHaveLength(60);
  });

  it('writes now with the English weekday whatever the locale', () => {
    vi.spyOn(navigator, 'language', 'get').mockReturnValue('de-DE');
    expect(buildRequest('x', [], new Date(2026, 11, 14, 9, 5)).now).toBe('2026-12-14T09:05 (Monday)');
    expect(buildRequest('x', [], new Date(2027, 0, 2, 23, 59)).now).toBe('2027-01-02T23:59 (Saturday)');
  });

  it('gives the local due date, which differs from the UTC one late in the evening', () => {
    // 22:30 in New York on 14 December is already the 15th in UTC.
    const task = makeTask(1, { due_at: local(2026, 12, 14, 22, 30) });
    expect(buildRequest('x', [task, makeTask(2)], new Date()).tasks.map((t) => t.due_date)).toEqual(['2026-12-14', null]);
  });
});

describe('the patch from a proposal', () => {
  const full: AssistantProposal = {
    type: 'update_task',
    task_id: 4,
    title: 'Renamed',
    notes: 'Bring slides',
    status: 'waiting',
    priority: 'high',
    bucket: 'this_week',
    project: 'Work',
    estimate_minutes: 30,
    due_date: '2026-12-17',
    remind_at: '2026-12-17T14:00',
  };
  const dueAt = local(2026, 12, 17, 17);
  const remindAt = local(2026, 12, 17, 14);

  it.each<[string, AssistantProposal, 'task' | 'change', object]>([
    ['every value, for a change', full, 'change', {
      title: 'Renamed', notes: 'Bring slides', status: 'waiting', priority: 'high', bucket: 'this_week',
      project: 'Work', estimate_minutes: 30, due_at: dueAt, remind_at: remindAt,
    }],
    ['a new task leaves out title, bucket and project', full, 'task', {
      notes: 'Bring slides', status: 'waiting', priority: 'high', estimate_minutes: 30, due_at: dueAt, remind_at: remindAt,
    }],
    ['empty texts, 0 and nulls are left out', { type: 'update_task', title: '', notes: '', estimate_minutes: 0, due_date: null, remind_at: null, status: null }, 'change', {}],
    ['a date or time that cannot be read is left out', { type: 'update_task', due_date: 'next Friday', remind_at: '2026-02-30T10:00' }, 'change', {}],
    ['a bucket alone makes no patch for a new task', { type: 'create_task', title: 'T', bucket: 'today', project: 'X' }, 'task', {}],
  ])('%s', (_, proposal, kind, patch) => {
    expect(patchFromProposal(proposal, kind)).toEqual(patch);
  });
});

describe('how a proposal is shown', () => {
  const tasks = [makeTask(4, { title: 'Invoice' })];

  it.each<[string, AssistantProposal, string, string]>([
    ['a new task, details in order',
      { type: 'create_task', title: 'Call Orvel', status: 'in_progress', bucket: 'this_week', priority: 'urgent', due_date: '2030-12-17', remind_at: '2030-12-17T15:00', estimate_minutes: 90, project: 'Work' },
      'New task: Call Orvel', 'In progress · This week · Urgent priority · due Tue, Dec 17 · reminder Dec 17 3:00 PM · 1h 30m · Work'],
    ['a change leaves out the project', { type: 'update_task', task_id: 4, bucket: 'today', project: 'Work' }, 'Change “Invoice”', 'Today'],
    ['a change of a task not in the list', { type: 'update_task', task_id: 99 }, 'Change “a task”', ''],
    ['an unknown bucket as it is, an unreadable date left out', { type: 'create_task', title: 'T', bucket: 'someday', due_date: 'soon' }, 'New task: T', 'someday'],
    ['a routine: days, time, then the rest', { type: 'add_routine', title: 'Inbox', days: [1, 2, 3, 4, 5], remind_time: '9:30', priority: 'low', project: 'Admin' }, 'New routine: Inbox', 'Weekdays · at 9:30 AM · Low priority · Admin'],
    ['a routine with a time of another form', { type: 'add_routine', title: 'Inbox', days: [], remind_time: '9h30' }, 'New routine: Inbox', ''],
    ['a note from its notes', { type: 'add_note', notes: 'Deposit', title: 'Ignored', bucket: 'today' }, 'Quick note: Deposit', ''],
    ['a note from its title', { type: 'add_note', title: 'Deposit' }, 'Quick note: Deposit', ''],
    ['an unknown kind as a new task', { type: 'add_event', title: 'Party' }, 'New task: Party', ''],
  ])('%s', (_, proposal, title, details) => {
    expect(proposalTitle(proposal, tasks)).toBe(title);
    expect(proposalDetails(proposal)).toBe(details);
  });

  it('names the button after the proposals that are on', () => {
    expect(makeButtonText([true, true, true])).toBe('Make these changes');
    expect(makeButtonText([true, false, true])).toBe('Make 2 changes');
    expect(makeButtonText([false, false, true])).toBe('Make 1 change');
    expect(makeButtonText([false, false, false])).toBe('Make 0 changes');
  });

  it('reads an answer of any shape', () => {
    expect(readAnswer([1, 2])).toEqual({ reply: '', actions: [] });
    expect(readAnswer({ reply: 'Hi', actions: [{ type: 'add_note' }, null, 'x', [1]] })).toEqual({ reply: 'Hi', actions: [{ type: 'add_note' }] });
  });
});

describe('a routine from a proposal', () => {
  it.each<[string, AssistantProposal, object]>([
    ['defaults', { type: 'add_routine' }, { id: null, title: 'Routine', project: '', priority: 'normal', estimate_minutes: null, days: [1, 2, 3, 4, 5], remind_minute: null, active: true }],
    ['its own values', { type: 'add_routine', title: 'Gym', project: 'Health', priority: 'high', estimate_minutes: 45, days: [0, 6], remind_time: '14:00' }, { title: 'Gym', project: 'Health', priority: 'high', estimate_minutes: 45, days: [0, 6], remind_minute: 840 }],
    ['a time that is not numbers', { type: 'add_routine', remind_time: 'noon' }, { remind_minute: null }],
    ['a time without minutes', { type: 'add_routine', remind_time: '14' }, { remind_minute: null }],
  ])('%s', (_, proposal, routine) => {
    expect(routineFromProposal(proposal)).toMatchObject(routine);
  });
});

describe('making the changes', () => {
  /** A batch that fails a note without text as the plan does, and answers the rest. */
  function fakeService(fails?: string) {
    const batch = vi.fn(async (calls: BatchCall[]) => {
      if (fails) throw fails;
      return calls.map((call) =>
        call.command === 'plan_add_note' && !String((call.args as { body: string }).body).trim() ? { error: 'Write something first.' } : { answer: null },
      );
    });
    return { service: { batch } as unknown as ChangeService, batch };
  }

  it('makes every kept proposal in one batch, a new task with its fields at once', async () => {
    const { service, batch } = fakeService();
    const outcome = await makeChanges(
      [
        { type: 'create_task', title: 'Flyers', bucket: 'this_week', project: 'Shop', due_date: '2026-12-17', remind_at: '2026-12-17T09:00' },
        { type: 'create_task', bucket: null },
        { type: 'add_routine', title: 'Sweep', days: [5] },
      ],
      [],
      service,
    );
    expect(batch).toHaveBeenCalledExactlyOnceWith([
      {
        command: 'plan_create_task',
        args: { title: 'Flyers', bucket: 'this_week', project: 'Shop', patch: { due_at: local(2026, 12, 17, 17), remind_at: local(2026, 12, 17, 9) } },
      },
      { command: 'plan_create_task', args: { title: 'New task' } },
      { command: 'plan_save_routine', args: { routine: expect.objectContaining({ id: null, title: 'Sweep', days: [5] }) } },
    ]);
    expect(outcome).toEqual({ made: 3, failures: [] });
  });

  it('goes on past failures and names each by its shown title', async () => {
    const { service, batch } = fakeService();
    const tasks = [makeTask(4, { title: 'Invoice' })];
    const outcome = await makeChanges(
      [
        { type: 'update_task', task_id: 9, bucket: 'today' },
        { type: 'update_task', bucket: 'today' },
        { type: 'update_task', task_id: 4, bucket: 'today' },
        { type: 'add_note' },
        { type: 'add_note', title: 'Deposit' },
        { type: 'add_event', title: 'Party' },
      ],
      tasks,
      service,
    );
    expect(batch.mock.calls[0][0]).toEqual([
      { command: 'plan_update_task', args: { id: 4, patch: { bucket: 'today' } } },
      { command: 'plan_add_note', args: { body: '' } },
      { command: 'plan_add_note', args: { body: 'Deposit' } },
    ]);
    expect(outcome).toEqual({
      made: 3,
      failures: [`Change “a task”: ${GONE_TASK}`, `Change “a task”: ${GONE_TASK}`, 'Quick note: : Write something first.'],
    });
  });

  it('reports every proposal of a batch that could not run, and sends none when nothing is left', async () => {
    const { service } = fakeService('database is locked');
    expect(await makeChanges([{ type: 'add_note', title: 'Deposit' }, { type: 'update_task', task_id: 9 }], [], service)).toEqual({
      made: 0,
      failures: ['Quick note: Deposit: database is locked', `Change “a task”: ${GONE_TASK}`],
    });
    const idle = fakeService();
    expect(await makeChanges([{ type: 'update_task', task_id: 9 }], [], idle.service)).toEqual({ made: 0, failures: [`Change “a task”: ${GONE_TASK}`] });
    expect(idle.batch).not.toHaveBeenCalled();
  });
});
