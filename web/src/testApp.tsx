// Renders a page inside the application's providers over a fake task service, for page tests.
import { act, render } from '@testing-library/react';
import type { ReactElement } from 'react';
import { vi } from 'vitest';
import { AppProvider } from './frame/AppProvider';
import { ToastProvider } from './frame/toasts/Toasts';
import type { TaskService } from './data/taskStore';
import type { Task } from './data/types';

/** A promise settled from outside, for answers that arrive when a test says so. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

export async function renderInApp(ui: ReactElement, tasks: Task[] = []) {
  let announce = () => {};
  const list = vi.fn(async () => tasks);
  const service = {
    list,
    create: vi.fn(),
    update: vi.fn(),
    toggleTimer: vi.fn(),
    remove: vi.fn(),
    undo: vi.fn(),
    redo: vi.fn(),
    onUpdated: vi.fn(async (callback: () => void) => {
      announce = callback;
      return () => {};
    }),
  } as unknown as TaskService;
  const view = render(
    <ToastProvider>
      <AppProvider service={service}>{ui}</AppProvider>
    </ToastProvider>,
  );
  await act(async () => {});
  return {
    ...view,
    list,
    service: service as unknown as Record<keyof TaskService, ReturnType<typeof vi.fn>>,
    /** A plan-updated event after which the task list reads `next`. */
    async announce(next: Task[]) {
      list.mockResolvedValueOnce(next);
      await act(async () => announce());
    },
  };
}
