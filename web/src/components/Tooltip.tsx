import {
  useCallback,
  useEffect,
  useId,
  useLayoutEffect,
  useRef,
  useState,
  type FocusEvent,
  type JSXElementConstructor,
  type PointerEvent,
  type ReactElement,
  type ReactNode,
} from 'react';
import { createPortal } from 'react-dom';

type Side = 'top' | 'right' | 'bottom' | 'left';

interface TooltipProps {
  label: ReactNode;
  side?: Side;
  /** When false the child is shown without a tooltip (for labels already visible). */
  enabled?: boolean;
  /** Extra class names for the tooltip, for richer content than a plain label. */
  className?: string;
  children: ReactElement<TriggerProps, string | JSXElementConstructor<TriggerProps>>;
}

interface TriggerProps {
  onPointerEnter?: (event: PointerEvent<HTMLElement>) => void;
  onPointerLeave?: (event: PointerEvent<HTMLElement>) => void;
  onPointerDown?: (event: PointerEvent<HTMLElement>) => void;
  onFocus?: (event: FocusEvent<HTMLElement>) => void;
  onBlur?: (event: FocusEvent<HTMLElement>) => void;
  'aria-describedby'?: string;
}

/** How long the pointer rests on an element before its tooltip shows. */
export const TOOLTIP_DELAY_MS = 400;
/** Moving on to the next element within this time after a tooltip closed shows the next one at once. */
const SKIP_DELAY_MS = 300;
const OFFSET = 6;
const MARGIN = 8;

// One tooltip is open at a time, across every trigger on the page.
let closeOpen: (() => void) | null = null;
let lastClosedAt = -Infinity;

const OPPOSITE: Record<Side, Side> = { top: 'bottom', bottom: 'top', left: 'right', right: 'left' };

const justClosed = () => performance.now() - lastClosedAt < SKIP_DELAY_MS;

function keyboardFocus(element: HTMLElement): boolean {
  try {
    return element.matches(':focus-visible');
  } catch {
    return true; // an engine without the selector: treat any focus as the keyboard's, as before
  }
}

/** Where a tooltip of `size` goes beside `anchor`: on `side` when it fits, else opposite, kept in the window. */
export function placeTooltip(
  anchor: { left: number; top: number; width: number; height: number },
  size: { width: number; height: number },
  side: Side,
  view: { width: number; height: number },
): { left: number; top: number; side: Side } {
  const fits = (s: Side) =>
    s === 'top'
      ? anchor.top - OFFSET - size.height >= 0
      : s === 'bottom'
        ? anchor.top + anchor.height + OFFSET + size.height <= view.height
        : s === 'left'
          ? anchor.left - OFFSET - size.width >= 0
          : anchor.left + anchor.width + OFFSET + size.width <= view.width;
  const placed = fits(side) || !fits(OPPOSITE[side]) ? side : OPPOSITE[side];
  const clamp = (value: number, room: number) => Math.max(MARGIN, Math.min(value, room - MARGIN));
  if (placed === 'top' || placed === 'bottom') {
    const top = placed === 'top' ? anchor.top - OFFSET - size.height : anchor.top + anchor.height + OFFSET;
    const left = clamp(anchor.left + (anchor.width - size.width) / 2, view.width - size.width);
    return { left, top, side: placed };
  }
  const left = placed === 'left' ? anchor.left - OFFSET - size.width : anchor.left + anchor.width + OFFSET;
  const top = clamp(anchor.top + (anchor.height - size.height) / 2, view.height - size.height);
  return { left, top, side: placed };
}

/**
 * A short label beside an element, shown when the pointer rests on it or the keyboard focuses it.
 * Long lists carry hundreds of these, so a tooltip that is not showing costs nothing but the
 * element's own event handlers: no wrapper, no context, no positioning until it opens.
 */
export function Tooltip({ label, side = 'bottom', enabled = true, className, children }: TooltipProps) {
  const [open, setOpen] = useState(false);
  const showing = useRef(false);
  const anchor = useRef<HTMLElement | null>(null);
  const tip = useRef<HTMLDivElement | null>(null);
  const timer = useRef<number | undefined>(undefined);
  const id = useId();

  const hide = useCallback(() => {
    window.clearTimeout(timer.current);
    timer.current = undefined;
    if (showing.current) lastClosedAt = performance.now();
    showing.current = false;
    setOpen(false);
  }, []);

  const show = useCallback(() => {
    window.clearTimeout(timer.current);
    timer.current = undefined;
    if (closeOpen && closeOpen !== hide) closeOpen();
    closeOpen = hide;
    showing.current = true;
    setOpen(true);
  }, [hide]);

  // Closes on Escape and when anything scrolls under it; a closed or removed tooltip lets go.
  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => event.key === 'Escape' && hide();
    document.addEventListener('keydown', onKey, true);
    document.addEventListener('scroll', hide, true);
    return () => {
      document.removeEventListener('keydown', onKey, true);
      document.removeEventListener('scroll', hide, true);
      if (closeOpen === hide) closeOpen = null;
    };
  }, [open, hide]);
  useEffect(() => () => window.clearTimeout(timer.current), []);
  // Turned off while showing (a sidebar that expands and shows its labels): gone at once.
  const [wasEnabled, setWasEnabled] = useState(enabled);
  if (wasEnabled !== enabled) {
    setWasEnabled(enabled);
    if (!enabled) setOpen(false);
  }

  // Placed once drawn, when its size is known; hidden until then so it never shows in the corner.
  useLayoutEffect(() => {
    const element = tip.current;
    if (!open || !anchor.current || !element) return;
    const place = placeTooltip(anchor.current.getBoundingClientRect(), element.getBoundingClientRect(), side, {
      width: document.documentElement.clientWidth,
      height: window.innerHeight,
    });
    element.style.left = `${place.left}px`;
    element.style.top = `${place.top}px`;
    element.dataset.side = place.side;
    element.style.visibility = '';
  }, [open, side, label]);

  const props = children.props;
  const handlers = {
    onPointerEnter(event: PointerEvent<HTMLElement>) {
      props.onPointerEnter?.(event);
      if (event.pointerType === 'touch') return;
      anchor.current = event.currentTarget;
      window.clearTimeout(timer.current);
      if (justClosed()) show();
      else timer.current = window.setTimeout(show, TOOLTIP_DELAY_MS);
    },
    onPointerLeave(event: PointerEvent<HTMLElement>) {
      props.onPointerLeave?.(event);
      hide();
    },
    onPointerDown(event: PointerEvent<HTMLElement>) {
      props.onPointerDown?.(event);
      hide();
    },
    onFocus(event: FocusEvent<HTMLElement>) {
      props.onFocus?.(event);
      anchor.current = event.currentTarget;
      if (keyboardFocus(event.currentTarget)) show();
    },
    onBlur(event: FocusEvent<HTMLElement>) {
      props.onBlur?.(event);
      hide();
    },
  };
  const describedBy = open ? [props['aria-describedby'], id].filter(Boolean).join(' ') : props['aria-describedby'];
  // The element drawn as given, with the handlers added: no wrapper element, nothing to restyle.
  const Trigger = children.type;
  const trigger = enabled ? <Trigger {...props} {...handlers} aria-describedby={describedBy} /> : children;

  return (
    <>
      {trigger}
      {enabled &&
        open &&
        createPortal(
          <div
            ref={tip}
            id={id}
            role="tooltip"
            className={['dwv-tooltip', className].filter(Boolean).join(' ')}
            data-side={side}
            style={{ position: 'fixed', left: 0, top: 0, visibility: 'hidden' }}
          >
            {label}
          </div>,
          document.body,
        )}
    </>
  );
}
