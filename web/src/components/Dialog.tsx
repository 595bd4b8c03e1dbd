import * as RadixDialog from '@radix-ui/react-dialog';
import { X } from 'lucide-react';
import type { ReactNode } from 'react';
import { IconButton } from './Button';

interface DialogProps {
  open: boolean;
  onClose: () => void;
  title: ReactNode;
  children: ReactNode;
  /** The row of buttons at the bottom. */
  footer?: ReactNode;
}

/** A centred dialog, 480 px wide at most; Escape, the scrim and "Close" all close it. */
export function Dialog({ open, onClose, title, children, footer }: DialogProps) {
  return (
    <RadixDialog.Root open={open} onOpenChange={(next) => !next && onClose()}>
      <RadixDialog.Portal>
        <RadixDialog.Overlay className="dwv-scrim" />
        <RadixDialog.Content className="dwv-dialog" aria-describedby={undefined}>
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
