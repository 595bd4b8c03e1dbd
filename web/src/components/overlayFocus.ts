// Focus rules shared by sheets, dialogs and the drawer: focus goes back to the control that opened
// them, and a field can keep Escape for itself instead of letting it close what it sits in.
import { useLayoutEffect, useRef } from 'react';

const KEEPS_ESCAPE = 'data-keeps-escape';

/**
 * Spread on a field that wants the next Escape for itself (a field that restores its stored text
 * on Escape while it has unsaved typing): while `active`, Escape in it does not close its sheet or
 * dialog, so the field's own key handler sees it. The next Escape closes as usual.
 */
export function keepsEscape(active: boolean): { [KEEPS_ESCAPE]?: '' } {
  return active ? { [KEEPS_ESCAPE]: '' } : {};
}

/** For `onEscapeKeyDown`: leaves the Escape to a field that keeps it. */
export function leaveEscapeToField(event: KeyboardEvent) {
  if (event.target instanceof Element && event.target.closest(`[${KEEPS_ESCAPE}]`)) event.preventDefault();
}

const FOCUSABLE = 'button, [role="button"], a[href], input, select, textarea, [tabindex]';
let lastPressed: HTMLElement | null = null;
if (typeof document !== 'undefined') {
  // Some engines do not focus a button that is clicked; the control last pressed stands in for it.
  document.addEventListener(
    'pointerdown',
    (event) => {
      lastPressed = event.target instanceof Element ? event.target.closest<HTMLElement>(FOCUSABLE) : null;
    },
    true,
  );
}

function opener(): HTMLElement | null {
  const active = document.activeElement;
  if (active instanceof HTMLElement && active !== document.body) return active;
  return lastPressed?.isConnected ? lastPressed : null;
}

/**
 * Remembers the control that had the focus (or was pressed) when `open` turned true, and answers
 * the `onCloseAutoFocus` handler that puts the focus back on it if it is still on the page.
 */
export function useReturnFocus(open: boolean): (event: Event) => void {
  const from = useRef<HTMLElement | null>(null);
  // A layout effect runs before the overlay moves the focus inside itself.
  useLayoutEffect(() => {
    if (open) from.current = opener();
  }, [open]);
  return (event) => {
    const target = from.current;
    from.current = null;
    if (!target?.isConnected) return;
    event.preventDefault();
    target.focus({ preventScroll: true });
  };
}
