// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createToastStore, type ToastStore } from '../frame/toasts/toastStore';
import { createTaskStore, type TaskService, type TaskStore } from './taskStore';
import { makeTask } from './testTasks';

let service: { [K in keyof TaskService]: ReturnType<typeof vi.fn> };
let toasts: ToastStore;
let store: TaskStore;
const tasks = () => store.actions().tasks;

beforeEach(async () => {
  service = {
    list: vi.fn(async () => [makeTask(1), makeTask(2, { status: 'in_progress' })]),
    create: vi.fn(async (title: string) => makeTask(3, { title })),
    update: vi.fn(async (id: number, patch: object) => makeTask(id, patch)),
    toggleTimer: vi.fn(async (id: number) => makeTask(id, { timer_started_at: 100 })),
    remove: vi.fn(async () => null),
    undo: vi.fn(async () => ({ undone: [4], summary: 'Undid “Deleted “Old””', blocked: null, conflicts: [] })),
    redo: vi.fn(async () => ({ undone: [4], summary: 'Redid “Deleted “Old””', blocked: null, conflicts: [] })),
    onUpdated: vi.fn(async () => () => {}),
  };
  toasts = createToastStore();
  store = createTaskStore(service as unknown as TaskService, toasts.add);
  await store.actions().refresh();
});

const lastToast = () => toasts.list().at(-1);

describe('loading', () => {
  it('has no list before the first load, and an empty one when a load fails', async () => {
    const fresh = createTaskStore(service as unknown as TaskService, toasts.add);
    expect(fresh.actions().tasks).toBeNull();
    service.list.mockRejectedValueOnce('database is locked');
    await fresh.actions().refresh();
    expect(fresh.actions().tasks).toEqual([]);
    expect(toasts.list()).toEqual([]);
  });

  it('starts with a list loaded before it without asking again, and still follows plan-updated', async () => {
    let announce = () => {};
    service.onUpdated.mockImplementation(async (callback: () => void) => {
      announce = callback;
      return () => {};
    });
    service.list.mockClear();
    const early = createTaskStore(service as unknown as TaskService, toasts.add, [makeTask(5)]);
    expect(early.actions().tasks?.map((t) => t.id)).toEqual([5]);
    early.start();
    await vi.waitFor(() => expect(service.onUpdated).toHaveBeenCalled());
    expect(service.list).not.toHaveBeenCalled();
    service.list.mockResolvedValueOnce([makeTask(6)]);
    announce();
    await vi.waitFor(() => expect(early.actions().tasks?.map((t) => t.id)).toEqual([6]));
  });

  it('empties the list on a failed refresh after a good one, until the next good one', async () => {
    service.list.mockRejectedValueOnce('database is locked');
    await store.actions().refresh();
    expect(tasks()).toEqual([]);
    await store.actions().refresh();
    expect(tasks()?.map((t) => t.id)).toEqual([1, 2]);
  });

  it('reloads on every plan-updated and stops following when stopped', async () => {
    const stop = vi.fn();
    let announce = () => {};
    service.onUpdated.mockImplementation(async (callback: () => void) => {
      announce = callback;
      return stop;
    });
    const end = store.start();
    await vi.waitFor(() => expect(service.onUpdated).toHaveBeenCalled());
    service.list.mockResolvedValueOnce([makeTask(7)]);
    announce();
    await vi.waitFor(() => expect(tasks()?.map((t) => t.id)).toEqual([7]));
    await Promise.resolve();
    end();
    expect(stop).toHaveBeenCalledOnce();
  });
});

describe('changes', () => {
  it('put replaces the entry with the same id and never adds one', () => {
    store.actions().put(makeTask(2, { title: 'Renamed' }));
    store.actions().put(makeTask(9));
    expect(tasks()?.map((t) => t.title)).toEqual(['Task 1', 'Renamed']);
  });

  it('add appends the new task and answers it', async () => {
    const task = await store.actions().add('Write', 'today');
    expect(service.create).toHaveBeenCalledWith('Write', 'today', undefined);
    expect(task?.id).toBe(3);
    expect(tasks()?.map((t) => t.id)).toEqual([1, 2, 3]);
  });

  it('add does not list a task twice when a refresh brought it in first', async () => {
    service.list.mockResolvedValueOnce([makeTask(1), makeTask(3, { title: 'Write' })]);
    await store.actions().refresh();
    await store.actions().add('Write');
    expect(tasks()?.map((t) => t.id)).toEqual([1, 3]);
  });

  it('update and toggleTimer put the answer in place', async () => {
    await store.actions().update(1, { title: 'New' });
    await store.actions().toggleTimer(2);
    expect(tasks()).toMatchObject([{ title: 'New' }, { timer_started_at: 100 }]);
  });

  it.each([
    ['add', 'create', () => store.actions().add('x'), "Couldn't add the task"],
    ['update', 'update', () => store.actions().update(1, { title: '' }), "Couldn't save the change"],
    ['toggleTimer', 'toggleTimer', () => store.actions().toggleTimer(1), "Couldn't change the timer"],
    ['remove', 'remove', () => store.actions().remove(makeTask(1)), "Couldn't delete the task"],
  ] as const)('a failed %s shows a danger toast with the message and leaves the list', async (_, method, run, title) => {
    service[method].mockRejectedValueOnce('Give the task a name.');
    expect(await run()).toBeUndefined();
    expect(lastToast()).toMatchObject({ title, description: 'Give the task a name.', tone: 'danger' });
    expect(tasks()?.map((t) => t.id)).toEqual([1, 2]);
  });

  it('shows the text form of a failure that is not a text', async () => {
    service.update.mockRejectedValueOnce(new Error('socket closed'));
    await store.actions().update(1, {});
    expect(lastToast()?.description).toBe('socket closed');
  });
});

describe('complete and remove', () => {
  it('completes with a Done toast whose Undo undoes the last change', async () => {
    const task = makeTask(2, { status: 'waiting', title: 'Call Ana' });
    await store.actions().complete(task);
    expect(service.update).toHaveBeenLastCalledWith(2, { status: 'done' });
    const toast = lastToast()!;
    expect(toast).toMatchObject({ title: 'Done', description: 'Call Ana', tone: 'success' });
    toast.undo!();
    await vi.waitFor(() => expect(service.undo).toHaveBeenCalledExactlyOnceWith({}));
  });

  it('reopens a done task as to do without a toast', async () => {
    await store.actions().complete(makeTask(1, { status: 'done' }));
    expect(service.update).toHaveBeenLastCalledWith(1, { status: 'todo' });
    expect(toasts.list()).toEqual([]);
  });

  it('shows no Done toast when completing fails', async () => {
    service.update.mockRejectedValueOnce('Query returned no rows');
    await store.actions().complete(makeTask(1));
    expect(toasts.list().map((t) => t.title)).toEqual(["Couldn't save the change"]);
  });

  it('removes the task and says so, without asking first', async () => {
    await store.actions().remove(makeTask(1, { title: 'Old' }));
    expect(service.remove).toHaveBeenCalledWith(1);
    expect(tasks()?.map((t) => t.id)).toEqual([2]);
    expect(lastToast()).toMatchObject({ title: 'Task deleted', description: 'Old', tone: 'neutral', undo: expect.any(Function) });
  });
});

describe('undo and redo', () => {
  it('undoes, loads the whole list again and says what was undone', async () => {
    const loads = store.loads();
    service.list.mockResolvedValueOnce([makeTask(1), makeTask(2), makeTask(4, { title: 'Old' })]);
    await store.actions().undoLast();
    expect(tasks()?.map((t) => t.id)).toEqual([1, 2, 4]);
    expect(store.loads()).toBe(loads + 1);
    expect(lastToast()).toMatchObject({ title: 'Undid “Deleted “Old””', tone: 'success' });
    await store.actions().redo();
    expect(lastToast()).toMatchObject({ title: 'Redid “Deleted “Old””', tone: 'success' });
    expect(store.loads()).toBe(loads + 2);
  });

  it('says what blocks an undo, changes nothing, and offers to undo the rest', async () => {
    const blocked = '“Call Ana” was changed again since (name).';
    service.undo.mockResolvedValueOnce({ undone: [], summary: '', blocked, conflicts: [{ entry: 4, task_id: 2, title: 'Call Ana', field: 'title' }] });
    const loads = store.loads();
    await store.actions().undoLast();
    expect(store.loads()).toBe(loads);
    const toast = lastToast()!;
    expect(toast).toMatchObject({ title: "Couldn't undo", description: blocked, tone: 'warning', action: { label: 'Undo the rest' } });
    service.undo.mockResolvedValueOnce({ undone: [4], summary: 'Undid “Renamed”', blocked, conflicts: [] });
    toast.action!.onClick();
    await vi.waitFor(() => expect(lastToast()).toMatchObject({ title: 'Undid “Renamed”', description: blocked, tone: 'warning' }));
    expect(service.undo).toHaveBeenLastCalledWith({ skipConflicts: true });
  });

  it('answers a blocked undo of chosen changes to its caller without a toast', async () => {
    service.undo.mockResolvedValueOnce({ undone: [], summary: '', blocked: 'x', conflicts: [] });
    expect(await store.actions().undo({ ids: [3, 2] })).toMatchObject({ blocked: 'x' });
    expect(service.undo).toHaveBeenCalledWith({ ids: [3, 2] });
    expect(toasts.list()).toEqual([]);
  });

  it.each([
    ['undo', () => store.actions().undoLast(), 'undo', 'Nothing to undo.', "Couldn't undo"],
    ['redo', () => store.actions().redo(), 'redo', 'Nothing to redo.', "Couldn't redo"],
  ] as const)('shows why an %s failed', async (_, run, method, text, title) => {
    service[method].mockRejectedValueOnce(text);
    await run();
    expect(lastToast()).toMatchObject({ title, description: text, tone: 'danger' });
  });
});

describe('ordering of answers', () => {
  function deferred<T>() {
    let resolve!: (value: T) => void;
    const promise = new Promise<T>((r) => (resolve = r));
    return { promise, resolve };
  }

  it('drops a refresh that was started before a newer answer was put in place', async () => {
    const slow = deferred<ReturnType<typeof makeTask>[]>();
    service.list.mockReturnValueOnce(slow.promise);
    const refresh = store.actions().refresh();
    await store.actions().update(2, { title: 'Renamed' });
    await store.actions().add('Write');
    slow.resolve([makeTask(1), makeTask(2, { title: 'Old' })]);
    await refresh;
    expect(tasks()?.map((t) => t.title)).toEqual(['Task 1', 'Renamed', 'Write']);
  });

  it('keeps the later of two refreshes whatever order they answer in', async () => {
    const first = deferred<ReturnType<typeof makeTask>[]>();
    const second = deferred<ReturnType<typeof makeTask>[]>();
    service.list.mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    const a = store.actions().refresh();
    const b = store.actions().refresh();
    second.resolve([makeTask(5)]);
    await b;
    first.resolve([makeTask(4)]);
    await a;
    expect(tasks()?.map((t) => t.id)).toEqual([5]);
    // A failed refresh that was overtaken does not empty the list either.
    const stale = deferred<ReturnType<typeof makeTask>[]>();
    service.list.mockReturnValueOnce(stale.promise).mockResolvedValueOnce([makeTask(6)]);
    const c = store.actions().refresh();
    await store.actions().refresh();
    stale.resolve(Promise.reject('database is locked') as never);
    await c;
    expect(tasks()?.map((t) => t.id)).toEqual([6]);
  });
});
