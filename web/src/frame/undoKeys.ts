// Ctrl+Z undoes the newest change made in the window and Ctrl+Shift+Z redoes it (Cmd on macOS).
// While the focus is in a text field the keys are the field's own, for its typing.
import { useEffect } from 'react';
import { useTaskMethods } from './AppProvider';

const MAC = typeof navigator !== 'undefined' && /Mac|iPhone|iPad/.test(navigator.platform);

/** The undo keys as people read them on this system. */
export const UNDO_KEYS = MAC ? '⌘Z' : 'Ctrl+Z';

// Inputs that take no typing, where the keys are free for the plan.
const NOT_TYPED = new Set(['checkbox', 'radio', 'button', 'submit', 'reset', 'range', 'color', 'file', 'image']);

export function isTextField(element: Element | null): boolean {
  if (!(element instanceof HTMLElement)) return false;
  if (element.isContentEditable || element instanceof HTMLTextAreaElement) return true;
  return element instanceof HTMLInputElement && !NOT_TYPED.has(element.type);
}

export function undoKeyOf(event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>): 'undo' | 'redo' | null {
  const primary = MAC ? event.metaKey && !event.ctrlKey : event.ctrlKey && !event.metaKey;
  if (!primary || event.altKey || event.key.toLowerCase() !== 'z') return null;
  return event.shiftKey ? 'redo' : 'undo';
}

/** Listens for the undo keys anywhere in the window for as long as the caller is drawn. */
export function useUndoKeys() {
  const { undoLast, redo } = useTaskMethods();
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const which = undoKeyOf(event);
      if (!which || event.defaultPrevented || isTextField(document.activeElement)) return;
      event.preventDefault();
      // A held key undoes once, not once per repeat.
      if (event.repeat) return;
      void (which === 'undo' ? undoLast() : redo());
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [undoLast, redo]);
}
