import * as RadixDialog from '@radix-ui/react-dialog';
import { X } from 'lucide-react';
import { useRef, type ReactNode, type RefObject } from 'react';
import { IconButton } from './Button';
import { leaveEscapeToField, useReturnFocus } from './overlayFocus';

interface DialogProps {
  open: boolean;
  onClose: () => void;
  title: ReactNode;
  children: ReactNode;
  /** The row of buttons at the bottom. */
  footer?: ReactNode;
  /** The field focused on opening; without it the dialog itself takes the focus. */
  initialFocus?: RefObject<HTMLElement | null>;
}

/**
 * A centred dialog, 480 px wide at most; Escape (unless a field keeps it), the scrim and "Close"
 * all close it, and the focus then returns to its opener.
 */
export function Dialog({ open, onClose, title, children, footer, initialFocus }: DialogProps) {
  const content = useRef<HTMLDivElement>(null);
  const returnFocus = useReturnFocus(open);
  return (
    <RadixDialog.Root open={open} onOpenChange={(next) => !next && onClose()}>
      <RadixDialog.Portal>
        <RadixDialog.Overlay className="dwv-scrim" />
        <RadixDialog.Content
          ref={content}
          className="dwv-dialog"
          aria-describedby={undefined}
          // Never the close button first: its tooltip would pop up on opening.
          onOpenAutoFocus={(event) => {
            event.preventDefault();
            (initialFocus?.current ?? content.current)?.focus();
          }}
          onCloseAutoFocus={returnFocus}
          onEscapeKeyDown={leaveEscapeToField}
        >
          <header className="dwv-sheet__header">
            <RadixDialog.Title className="dwv-sheet__title">{title}</RadixDialog.Title>
            <RadixDialog.Close asChild>
              <IconButton icon={X} label="Close" size="sm" />
            </RadixDialog.Close>
          </header>
          <div className="dwv-dialog__body">{children}</div>
          {footer && <footer className="dwv-dialog__footer">{footer}</footer>}
        </RadixDialog.Content>
      </RadixDialog.Portal>
    </RadixDialog.Root>
  );
}
