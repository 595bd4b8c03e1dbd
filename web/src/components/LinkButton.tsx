import type { ButtonHTMLAttributes } from 'react';

/** A button that reads as a link in running text ("This week", an activity line's task). */
export function LinkButton({ className, ...rest }: Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'type'>) {
  return <button type="button" className={['dwv-link', className].filter(Boolean).join(' ')} {...rest} />;
}
