import * as RadixTooltip from '@radix-ui/react-tooltip';
import type { ReactElement } from 'react';

interface TooltipProps {
  label: string;
  side?: 'top' | 'right' | 'bottom' | 'left';
  /** When false the child is shown without a tooltip (for labels already visible). */
  enabled?: boolean;
  children: ReactElement;
}

export function Tooltip({ label, side = 'bottom', enabled = true, children }: TooltipProps) {
  if (!enabled) return children;
  return (
    <RadixTooltip.Root>
      <RadixTooltip.Trigger asChild>{children}</RadixTooltip.Trigger>
      <RadixTooltip.Portal>
        <RadixTooltip.Content className="dwv-tooltip" side={side} sideOffset={6}>
          {label}
        </RadixTooltip.Content>
      </RadixTooltip.Portal>
    </RadixTooltip.Root>
  );
}
