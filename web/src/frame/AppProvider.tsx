// The application context, split by how often each part changes, so that a change to the task
// list redraws the views that read the list and nothing else: the store itself never changes
// (views subscribe to what they read of it), the task sheet's controls never change, and which
// task the sheet shows changes only when a task is opened or closed.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from 'react';
import { planService } from '../data/planService';
import { projectsOf } from '../data/projects';
import { createTaskStore, type TaskActions, type TaskMethods, type TaskService, type TaskStore } from '../data/taskStore';
import type { Task } from '../data/types';
import { useToasts } from './toasts/Toasts';

export interface TaskSheetControls {
  /** Shows the task in the task sheet; it stays shown (as it was) even if it leaves the list. */
  openTask(task: Task): void;
  closeTask(): void;
}

export interface TaskSheetState {
  openId: number | null;
  /** The task as it was when opened; the sheet falls back to it once the task leaves the list. */
  openedTask: Task | null;
}

const StoreContext = createContext<TaskStore | null>(null);
const ControlsContext = createContext<TaskSheetControls | null>(null);
const SheetStateContext = createContext<TaskSheetState>({ openId: null, openedTask: null });

function useStore(hook: string): TaskStore {
  const store = useContext(StoreContext);
  if (!store) throw new Error(`${hook} must be used inside AppProvider`);
  return store;
}

/** The task list and the store's methods; redraws the caller on every change of the list. */
export function useTasks(): TaskActions {
  const store = useStore('useTasks');
  return useSyncExternalStore(store.subscribe, store.actions);
}

/** Reads the task list as it is when called; never redraws the caller. */
export function useTaskListReader(): () => Task[] | null {
  const store = useStore('useTaskListReader');
  return useCallback(() => store.actions().tasks, [store]);
}

/** The store's methods alone: never redraws the caller. */
export function useTaskMethods(): TaskMethods {
  return useStore('useTaskMethods').methods;
}

const sameItems = <T,>(a: readonly T[], b: readonly T[]) => a.length === b.length && a.every((x, i) => Object.is(x, b[i]));

/**
 * A value derived from the task list (null before the first load); redraws the caller only when
 * that value changes by `isEqual` (identity, or item by item for arrays).
 */
export function useTaskSelector<T>(select: (tasks: readonly Task[] | null) => T, isEqual?: (a: T, b: T) => boolean): T {
  const store = useStore('useTaskSelector');
  const last = useRef<{ tasks: readonly Task[] | null; select: typeof select; value: T } | null>(null);
  const equal = isEqual ?? ((a: T, b: T) => (Array.isArray(a) && Array.isArray(b) ? sameItems(a, b) : Object.is(a, b)));
  const read = () => {
    const tasks = store.actions().tasks;
    if (last.current && last.current.tasks === tasks && last.current.select === select) return last.current.value;
    const value = select(tasks);
    const kept = last.current && equal(last.current.value, value) ? last.current.value : value;
    last.current = { tasks, select, value: kept };
    return kept;
  };
  return useSyncExternalStore(store.subscribe, read);
}

/** Counts the loads of the whole list (see TaskStore.loads); a view's own lists follow it. */
export function usePlanLoads(): number {
  const store = useStore('usePlanLoads');
  return useSyncExternalStore(store.subscribe, store.loads);
}

/** True once the first task list has arrived (also when that load failed). */
export function useReady(): boolean {
  return useTaskSelector((tasks) => tasks !== null);
}

/** Distinct non-empty projects in locale order; redraws only when they change. */
export function useProjects(): string[] {
  return useTaskSelector((tasks) => projectsOf(tasks ?? []));
}

/** `openTask` and `closeTask`; they never change, so reading them never redraws the caller. */
export function useTaskSheet(): TaskSheetControls {
  const controls = useContext(ControlsContext);
  if (!controls) throw new Error('useTaskSheet must be used inside AppProvider');
  return controls;
}

/** Which task the task sheet shows. */
export function useTaskSheetState(): TaskSheetState {
  return useContext(SheetStateContext);
}

export function AppProvider({
  children,
  service,
  firstList,
}: {
  children: ReactNode;
  service?: TaskService;
  /** The task list, when it was loaded before the app (see createTaskStore). */
  firstList?: Task[];
}) {
  const toasts = useToasts();
  const [store] = useState(() => createTaskStore(service ?? planService, toasts.add, firstList));
  useEffect(() => store.start(), [store]);

  const [sheet, setSheet] = useState<TaskSheetState>({ openId: null, openedTask: null });
  const controls = useMemo<TaskSheetControls>(
    () => ({
      openTask: (task) => setSheet({ openId: task.id, openedTask: task }),
      closeTask: () => setSheet((current) => ({ ...current, openId: null })),
    }),
    [],
  );
  return (
    <StoreContext.Provider value={store}>
      <ControlsContext.Provider value={controls}>
        <SheetStateContext.Provider value={sheet}>{children}</SheetStateContext.Provider>
      </ControlsContext.Provider>
    </StoreContext.Provider>
  );
}
