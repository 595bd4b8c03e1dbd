import { createContext, useContext, useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from 'react';
import { planService } from '../data/planService';
import { createTaskStore, type TaskActions, type TaskService } from '../data/taskStore';
import type { Task } from '../data/types';
import { useToasts } from './toasts/Toasts';

export interface AppContextValue {
  /** True once the first task list has arrived, also when that load failed. */
  ready: boolean;
  actions: TaskActions;
  /** Distinct non-empty projects of the list, in locale order; pages offer them as suggestions. */
  projects: string[];
  openTask(task: Task): void;
  openId: number | null;
  closeTask(): void;
  /** The task as it was when opened; the sheet falls back to it once the task leaves the list. */
  openedTask: Task | null;
}

const AppContext = createContext<AppContextValue | null>(null);

export function useApp(): AppContextValue {
  const value = useContext(AppContext);
  if (!value) throw new Error('useApp must be used inside AppProvider');
  return value;
}

export function projectsOf(tasks: readonly Task[]): string[] {
  return [...new Set(tasks.map((t) => t.project).filter(Boolean))].sort((a, b) => a.localeCompare(b));
}

export function AppProvider({ children, service }: { children: ReactNode; service?: TaskService }) {
  const toasts = useToasts();
  const [store] = useState(() => createTaskStore(service ?? planService, toasts));
  const actions = useSyncExternalStore(store.subscribe, store.actions);
  useEffect(() => store.start(), [store]);

  const [openId, setOpenId] = useState<number | null>(null);
  const [openedTask, setOpenedTask] = useState<Task | null>(null);
  const projects = useMemo(() => projectsOf(actions.tasks ?? []), [actions.tasks]);

  const value = useMemo<AppContextValue>(
    () => ({
      ready: actions.tasks !== null,
      actions,
      projects,
      openTask(task) {
        setOpenedTask(task);
        setOpenId(task.id);
      },
      openId,
      closeTask: () => setOpenId(null),
      openedTask,
    }),
    [actions, projects, openId, openedTask],
  );
  return <AppContext.Provider value={value}>{children}</AppContext.Provider>;
}
