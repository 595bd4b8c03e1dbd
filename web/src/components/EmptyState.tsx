import type { LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';

interface EmptyStateProps {
  icon: LucideIcon;
  title: string;
  description?: string;
  action?: ReactNode;
}

export function EmptyState({ icon: Icon, title, description, action }: EmptyStateProps) {
  return (
    <div className="dwv-empty">
      <span className="dwv-empty__icon">
        <Icon size={24} aria-hidden="true" />
      </span>
      <h3 className="dwv-empty__title">{title}</h3>
      {description && <p className="dwv-empty__description">{description}</p>}
      {action}
    </div>
  );
}
