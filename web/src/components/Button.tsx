import type { LucideIcon } from 'lucide-react';
import { forwardRef, type ButtonHTMLAttributes, type ReactNode } from 'react';
import { Spinner } from './Spinner';
import { Tooltip } from './Tooltip';

type Variant = 'primary' | 'secondary' | 'ghost';
type Size = 'md' | 'sm';

interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: Variant;
  size?: Size;
  icon?: LucideIcon;
  /** Shows a spinner in place of the icon and refuses clicks, yet stays focusable. */
  busy?: boolean;
  children?: ReactNode;
}

function classes(variant: Variant, size: Size, iconOnly: boolean, extra?: string) {
  return ['dwv-button', `dwv-button--${variant}`, `dwv-button--${size}`, iconOnly && 'dwv-button--icon', extra]
    .filter(Boolean)
    .join(' ');
}

export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  { variant = 'secondary', size = 'md', icon: Icon, busy = false, disabled, className, children, onClick, ...rest },
  ref,
) {
  const iconSize = size === 'md' ? 18 : 16;
  return (
    <button
      ref={ref}
      type="button"
      className={classes(variant, size, children == null, className)}
      disabled={disabled}
      aria-disabled={busy || undefined}
      aria-busy={busy || undefined}
      // A busy submit button must not submit its form again, from a click or Enter in a field.
      onClick={busy ? (event) => event.preventDefault() : onClick}
      {...rest}
    >
      {busy ? <Spinner size="sm" /> : Icon && <Icon size={iconSize} aria-hidden="true" />}
      {children}
    </button>
  );
});

interface IconButtonProps extends Omit<ButtonProps, 'children' | 'icon'> {
  icon: LucideIcon;
  label: string;
  tooltipSide?: 'top' | 'right' | 'bottom' | 'left';
}

/** A square button whose label is its tooltip and its accessible name. */
export const IconButton = forwardRef<HTMLButtonElement, IconButtonProps>(function IconButton(
  { label, tooltipSide, variant = 'ghost', ...rest },
  ref,
) {
  return (
    <Tooltip label={label} side={tooltipSide}>
      <Button ref={ref} variant={variant} aria-label={label} {...rest} />
    </Tooltip>
  );
});
