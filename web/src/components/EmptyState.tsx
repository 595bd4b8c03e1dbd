import type { LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';

interface EmptyStateProps {
  icon: LucideIcon;
  title: string;
  description?: string;
  action?: ReactNode;
  /** The title's heading level, to fit the outline of the page around it (3 when not given). */
  level?: 2 | 3 | 4 | 5;
}

/** Centred: a round icon, a title, a muted description and an optional button. */
export function EmptyState({ icon: Icon, title, description, action, level = 3 }: EmptyStateProps) {
  const Heading = `h${level}` as const;
  return (
    <div className="dwv-empty">
      <span className="dwv-empty__icon">
        <Icon size={24} aria-hidden="true" />
      </span>
      <Heading className="dwv-empty__title">{title}</Heading>
      {description && <p className="dwv-empty__description">{description}</p>}
      {action}
    </div>
  );
}
