import type { Task } from './types';

/** Distinct non-empty projects of the list in locale order: what pages offer as suggestions. */
export function projectsOf(tasks: readonly Task[]): string[] {
  return [...new Set(tasks.map((t) => t.project).filter(Boolean))].sort((a, b) => a.localeCompare(b));
}

/** Distinct non-empty projects in the order they first occur in the list (what the assistant sends). */
export function projectsInListOrder(tasks: readonly Task[]): string[] {
  return [...new Set(tasks.map((t) => t.project).filter(Boolean))];
}
