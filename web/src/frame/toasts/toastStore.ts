// The toast stack's rules, apart from React: the newest toast goes to the bottom and only the
// newest three stay; an older one is dropped when a fourth arrives.
import type { Notice } from '../../data/notice';

/** What a toast is made from: a notice of the data layer, or one a page raises itself. */
export type ToastInput = Notice;

export interface Toast extends Required<Pick<ToastInput, 'title' | 'tone' | 'timeout'>> {
  id: string;
  description?: string;
  action?: ToastInput['action'];
  undo?: ToastInput['undo'];
}

/** What pages use to show and close toasts. */
export interface ToastApi {
  add(toast: ToastInput): string;
  close(id: string): void;
}

export const MAX_TOASTS = 3;
export const DEFAULT_TIMEOUT = 5000;

export interface ToastStore extends ToastApi {
  list(): readonly Toast[];
  subscribe(listener: () => void): () => void;
}

export function createToastStore(): ToastStore {
  let toasts: readonly Toast[] = [];
  let counter = 0;
  const listeners = new Set<() => void>();
  const set = (next: readonly Toast[]) => {
    toasts = next;
    listeners.forEach((l) => l());
  };
  return {
    add(input) {
      const toast: Toast = {
        id: `toast-${++counter}`,
        title: input.title,
        description: input.description,
        tone: input.tone ?? 'neutral',
        timeout: input.timeout ?? DEFAULT_TIMEOUT,
        action: input.action,
        undo: input.undo,
      };
      set([...toasts, toast].slice(-MAX_TOASTS));
      return toast.id;
    },
    close(id) {
      if (toasts.some((t) => t.id === id)) set(toasts.filter((t) => t.id !== id));
    },
    list: () => toasts,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
