import type { LucideIcon } from 'lucide-react';

/** Stands in for a page until it is built: its icon and title and nothing else. */
export function PagePlaceholder({ icon: Icon, title }: { icon: LucideIcon; title: string }) {
  return (
    <section className="dwv-placeholder" aria-label={title}>
      <span className="dwv-placeholder__icon">
        <Icon size={24} aria-hidden="true" />
      </span>
      <h2 className="dwv-placeholder__title">{title}</h2>
    </section>
  );
}
