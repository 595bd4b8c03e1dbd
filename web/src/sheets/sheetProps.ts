import type { Task } from '../data/types';

/** What the shell gives the task sheet's content: the task to show (the list's latest state). */
export interface TaskSheetProps {
  task: Task;
  /** Closes the sheet, for example before the task is deleted. */
  close: () => void;
}

/** What the shell gives the assistant panel. It is mounted afresh each time the sheet opens. */
export interface AssistantPanelProps {
  close: () => void;
}
