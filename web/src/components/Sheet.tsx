import * as Dialog from '@radix-ui/react-dialog';
import { X } from 'lucide-react';
import { useRef, type ReactNode } from 'react';
import { IconButton } from './Button';
import { leaveEscapeToField, useReturnFocus } from './overlayFocus';
import { useSwipeRight } from './useSwipeRight';

interface SheetProps {
  open: boolean;
  onClose: () => void;
  title: ReactNode;
  /** Extra class on the panel, for its width (`dwv-sheet--task` 500 px, `dwv-sheet--assistant` 480 px). */
  className?: string;
  children: ReactNode;
}

/**
 * A full-height panel that slides in from the right over a scrim. Escape (unless a field keeps it),
 * the scrim, "Close" and a swipe to the right close it; the focus then returns to its opener.
 */
export function Sheet({ open, onClose, title, className, children }: SheetProps) {
  const panel = useRef<HTMLDivElement>(null);
  const returnFocus = useReturnFocus(open);
  const swipe = useSwipeRight(onClose);
  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="dwv-scrim" />
        <Dialog.Content
          ref={panel}
          className={['dwv-sheet', className].filter(Boolean).join(' ')}
          aria-describedby={undefined}
          // The field its content marks with data-autofocus, else the panel itself: never the close
          // button, whose tooltip would pop up on opening.
          onOpenAutoFocus={(event) => {
            event.preventDefault();
            (panel.current?.querySelector<HTMLElement>('[data-autofocus]') ?? panel.current)?.focus();
          }}
          onCloseAutoFocus={returnFocus}
          onEscapeKeyDown={leaveEscapeToField}
          {...swipe}
        >
          <header className="dwv-sheet__header">
            <Dialog.Title className="dwv-sheet__title">{title}</Dialog.Title>
            <Dialog.Close asChild>
              <IconButton icon={X} label="Close" size="sm" />
            </Dialog.Close>
          </header>
          <div className="dwv-sheet__body">{children}</div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
