import { useRef, type PointerEvent } from 'react';

const DISTANCE = 80; // px to the right before a swipe counts

/**
 * Pointer handlers that call `onSwipe` when a touch or pen moves mostly rightwards by at least
 * 80 px. A mouse drag never counts, so selecting text in a field stays possible.
 */
export function useSwipeRight(onSwipe: () => void) {
  const start = useRef<{ id: number; x: number; y: number } | null>(null);
  return {
    onPointerDown(event: PointerEvent) {
      start.current = event.pointerType === 'mouse' ? null : { id: event.pointerId, x: event.clientX, y: event.clientY };
    },
    onPointerUp(event: PointerEvent) {
      const from = start.current;
      start.current = null;
      if (!from || from.id !== event.pointerId) return;
      const dx = event.clientX - from.x;
      const dy = Math.abs(event.clientY - from.y);
      if (dx >= DISTANCE && dy < dx / 2) onSwipe();
    },
    onPointerCancel() {
      start.current = null;
    },
  };
}
