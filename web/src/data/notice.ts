// What the data layer has to tell the user (a failed change, a finished one with its undo, an
// offered update), handed to a callback of whoever shows it: the frame shows notices as toasts.
import type { Tone } from './vocab';

export type NoticeTone = Extract<Tone, 'neutral' | 'info' | 'success' | 'warning' | 'danger'>;

export interface Notice {
  title: string;
  description?: string;
  tone?: NoticeTone;
  /** Milliseconds; 0 keeps the notice until it is dismissed. */
  timeout?: number;
  action?: { label: string; onClick: () => void };
  /** Takes the change back: drawn as "Undo", before `action`. */
  undo?: () => void;
}

export type Notify = (notice: Notice) => void;
