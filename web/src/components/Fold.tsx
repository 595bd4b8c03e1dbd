import type { LucideIcon } from 'lucide-react';
import { ChevronDown } from 'lucide-react';
import { useId, useState, type ReactNode } from 'react';

interface FoldProps {
  icon: LucideIcon;
  title: string;
  /** Shown in a pill after the title. */
  count: number;
  /** Closed at first unless given. */
  defaultOpen?: boolean;
  children: ReactNode;
}

/** A disclosure: a button with an icon, a title and a count pill that shows or hides its content. */
export function Fold({ icon: Icon, title, count, defaultOpen = false, children }: FoldProps) {
  const [open, setOpen] = useState(defaultOpen);
  const content = useId();
  return (
    <section className="dwv-fold" data-open={open || undefined}>
      <button type="button" className="dwv-fold__head" aria-expanded={open} aria-controls={content} onClick={() => setOpen(!open)}>
        <Icon size={18} aria-hidden="true" />
        <span className="dwv-fold__title">{title}</span>{' '}
        <span className="dwv-fold__count">{count}</span>
        <ChevronDown size={16} aria-hidden="true" className="dwv-fold__chevron" />
      </button>
      <div id={content} hidden={!open}>
        {open && children}
      </div>
    </section>
  );
}
