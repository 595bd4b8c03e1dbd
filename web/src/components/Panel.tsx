import { useId, type ReactNode } from 'react';

interface PanelProps {
  title: ReactNode;
  /** The heading's level in the page's outline (2 when not given). */
  level?: 2 | 3 | 4;
  /** Controls at the right of the heading, such as a "New routine" button. */
  actions?: ReactNode;
  className?: string;
  children: ReactNode;
}

/** A card with a heading, named by it for assistive technology. */
export function Panel({ title, level = 2, actions, className, children }: PanelProps) {
  const heading = useId();
  const Heading = `h${level}` as const;
  return (
    <section className={['dwv-panel', className].filter(Boolean).join(' ')} aria-labelledby={heading}>
      <header className="dwv-panel__head">
        <Heading id={heading} className="dwv-panel__title">
          {title}
        </Heading>
        {actions && <div className="dwv-panel__actions">{actions}</div>}
      </header>
      {children}
    </section>
  );
}
