import type { PageInfo } from '../frame/pages';

/** Stands in for a page until it is built: its title and nothing else. */
export function PagePlaceholder({ page }: { page: PageInfo }) {
  const Icon = page.icon;
  return (
    <section className="dwv-placeholder" aria-labelledby={`page-${page.key}`}>
      <span className="dwv-placeholder__icon">
        <Icon size={24} aria-hidden="true" />
      </span>
      <h2 id={`page-${page.key}`} className="dwv-placeholder__title">
        {page.label}
      </h2>
    </section>
  );
}
