// The one task list every page draws from. Each change goes to the native side at once and the
// answer is put in place, so every page shows it; failures become danger notices.
import { createAnswerOrder } from './answerOrder';
import { errorText } from './bridge';
import type { Notify } from './notice';
import type { PlanService } from './planService';
import type { Bucket, Task, TaskPatch } from './types';

export type TaskService = Pick<PlanService, 'list' | 'create' | 'update' | 'toggleTimer' | 'remove' | 'onUpdated'>;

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
}

export type TaskMethods = Omit<TaskActions, 'tasks'>;

export interface TaskStore {
  actions(): TaskActions;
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
      if (order.admit(ticket)) set(next);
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
      const before = task.status;
      if (!(await methods.update(task.id, { status: 'done' }))) return;
      notify({
        title: 'Done',
        description: task.title,
        tone: 'success',
        action: { label: 'Undo', onClick: () => void methods.update(task.id, { status: before }) },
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
      notify({ title: 'Task deleted', description: task.title });
    },
  };
  snapshot = { ...methods, tasks };

  return {
    actions: () => snapshot,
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
