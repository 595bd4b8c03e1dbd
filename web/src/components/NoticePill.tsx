import type { LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';

interface NoticePillProps {
  icon: LucideIcon;
  tone?: 'neutral' | 'accent' | 'warning' | 'danger';
  onClick: () => void;
  children: ReactNode;
}

/** A rounded notice that is a button (an overdue task, the next reminder): a click opens what it names. */
export function NoticePill({ icon: Icon, tone = 'neutral', onClick, children }: NoticePillProps) {
  return (
    <button type="button" className={`dwv-notice dwv-notice--${tone}`} onClick={onClick}>
      <Icon size={16} aria-hidden="true" />
      <span className="dwv-notice__text">{children}</span>
    </button>
  );
}
