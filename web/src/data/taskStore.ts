// The one task list every page draws from. Each change goes to the native side at once and the
// answer is put in place, so every page shows it; failures become danger notices.
import { createAnswerOrder } from './answerOrder';
import { errorText } from './bridge';
import type { Notify } from './notice';
import type { PlanService } from './planService';
import type { Bucket, Task, TaskPatch, UndoOutcome } from './types';

export type TaskService = Pick<PlanService, 'list' | 'create' | 'update' | 'toggleTimer' | 'remove' | 'undo' | 'redo' | 'onUpdated'>;

/** Which changes to undo: without `ids`, the newest one made in the window that is not undone. */
export interface UndoRequest {
  ids?: number[];
  skipConflicts?: boolean;
}

export interface TaskActions {
  /** In the order the native side listed them; null until the first load ends. */
  tasks: Task[] | null;
  refresh(): Promise<void>;
  put(task: Task): void;
  add(title: string, bucket?: Bucket, project?: string): Promise<Task | undefined>;
  update(id: number, patch: TaskPatch): Promise<Task | undefined>;
  toggleTimer(id: number): Promise<void>;
  complete(task: Task): Promise<void>;
  remove(task: Task): Promise<void>;
  /**
   * Undoes, reloads and says what was undone. An undo that a later change blocked changes nothing
   * and is answered, not shown: the caller says what stands in the way. A failure is shown.
   */
  undo(request?: UndoRequest): Promise<UndoOutcome | undefined>;
  /** Undoes the newest change made in the window; what blocks it is shown, with "Undo the rest". */
  undoLast(): Promise<void>;
  redo(): Promise<void>;
}

export type TaskMethods = Omit<TaskActions, 'tasks'>;

export interface TaskStore {
  actions(): TaskActions;
  /**
   * How many times the whole list was loaded: after every plan-updated, undo and redo. Views that
   * hold lists of their own (notes, routines, history) follow it to show changes made elsewhere.
   */
  loads(): number;
  /** The same methods for the store's whole life, for views that never read the list. */
  methods: TaskMethods;
  subscribe(listener: () => void): () => void;
  /** Loads the list and follows `plan-updated`; answers the function that stops following. */
  start(): () => void;
}

/**
 * `notify` shows what the store has to tell the user. `firstList`, when given, is a list loaded
 * before the store existed (the page asks for it before React's first render): the store starts
 * with it, and its start asks again only later, when `plan-updated` says so.
 */
export function createTaskStore(service: TaskService, notify: Notify, firstList?: Task[]): TaskStore {
  let tasks: Task[] | null = firstList ?? null;
  let loaded = firstList !== undefined;
  let snapshot: TaskActions;
  let loads = 0;
  const listeners = new Set<() => void>();
  // A refresh that was on its way while a task was added or changed must not bring back the older
  // state: refreshes are loads, every other answer is put in place at once.
  const order = createAnswerOrder();

  const set = (next: Task[]) => {
    tasks = next;
    snapshot = { ...methods, tasks };
    listeners.forEach((l) => l());
  };
  const fail = (title: string, error: unknown) => {
    notify({ title, description: errorText(error), tone: 'danger' });
  };

  const methods: TaskMethods = {
    async refresh() {
      const ticket = order.start();
      let next: Task[];
      try {
        next = await service.list();
      } catch {
        // A list that could not be read is shown empty until the next successful load.
        next = [];
      }
      if (!order.admit(ticket)) return;
      loads += 1;
      set(next);
    },
    put(task) {
      order.putNow();
      if (tasks?.some((t) => t.id === task.id)) set(tasks.map((t) => (t.id === task.id ? task : t)));
    },
    async add(title, bucket, project) {
      try {
        const task = await service.create(title, bucket, project);
        order.putNow();
        // A refresh may have brought the new task in while the answer was on its way.
        if (tasks?.some((t) => t.id === task.id)) methods.put(task);
        else set([...(tasks ?? []), task]);
        return task;
      } catch (error) {
        fail("Couldn't add the task", error);
        return undefined;
      }
    },
    async update(id, patch) {
      try {
        const task = await service.update(id, patch);
        methods.put(task);
        return task;
      } catch (error) {
        fail("Couldn't save the change", error);
        return undefined;
      }
    },
    async toggleTimer(id) {
      try {
        methods.put(await service.toggleTimer(id));
      } catch (error) {
        fail("Couldn't change the timer", error);
      }
    },
    async complete(task) {
      if (task.status === 'done') {
        await methods.update(task.id, { status: 'todo' });
        return;
      }
      if (!(await methods.update(task.id, { status: 'done' }))) return;
      notify({
        title: 'Done',
        description: task.title,
        tone: 'success',
        undo: () => void methods.undoLast(),
      });
    },
    async remove(task) {
      try {
        await service.remove(task.id);
      } catch (error) {
        fail("Couldn't delete the task", error);
        return;
      }
      order.putNow();
      if (tasks) set(tasks.filter((t) => t.id !== task.id));
      notify({ title: 'Task deleted', description: task.title, undo: () => void methods.undoLast() });
    },
    async undo(request = {}) {
      let outcome: UndoOutcome;
      try {
        outcome = await service.undo(request);
      } catch (error) {
        fail("Couldn't undo", error);
        return undefined;
      }
      if (outcome.undone.length === 0) return outcome;
      await methods.refresh();
      notify({ title: outcome.summary, description: outcome.blocked ?? undefined, tone: outcome.blocked ? 'warning' : 'success' });
      return outcome;
    },
    async undoLast() {
      const outcome = await methods.undo();
      if (!outcome || outcome.undone.length > 0) return;
      notify({
        title: "Couldn't undo",
        description: outcome.blocked ?? undefined,
        tone: 'warning',
        action: { label: 'Undo the rest', onClick: () => void methods.undo({ skipConflicts: true }) },
      });
    },
    async redo() {
      let outcome: UndoOutcome;
      try {
        outcome = await service.redo();
      } catch (error) {
        fail("Couldn't redo", error);
        return;
      }
      if (outcome.undone.length === 0) {
        notify({ title: "Couldn't redo", description: outcome.blocked ?? undefined, tone: 'warning' });
        return;
      }
      await methods.refresh();
      notify({ title: outcome.summary, tone: 'success' });
    },
  };
  snapshot = { ...methods, tasks };

  return {
    actions: () => snapshot,
    loads: () => loads,
    methods,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    start() {
      let stopped = false;
      let unsubscribe: (() => void) | null = null;
      if (!loaded) void methods.refresh();
      loaded = false;
      void service.onUpdated(() => void methods.refresh()).then((stop) => {
        if (stopped) stop();
        else unsubscribe = stop;
      });
      return () => {
        stopped = true;
        unsubscribe?.();
      };
    },
  };
}
