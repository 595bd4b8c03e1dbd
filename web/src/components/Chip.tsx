import type { ButtonHTMLAttributes, ReactNode } from 'react';
import type { Tone } from '../data/vocab';

/** The vocabulary's tones plus `faded`, for what matters least (a low priority). */
export type ChipTone = Tone | 'faded';

/** A pill of small semibold text on a soft fill of its tone. */
export function Chip({ tone = 'neutral', children }: { tone?: ChipTone; children: ReactNode }) {
  return <span className={`dwv-chip dwv-chip--${tone}`}>{children}</span>;
}

/** A row of filter chips that assistive technology announces as one group with a name. */
export function ChipGroup({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div role="group" aria-label={label} className="dwv-chip-group">
      {children}
    </div>
  );
}

interface FilterChipProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'type'> {
  pressed: boolean;
  count?: number;
  small?: boolean;
}

/** A bordered pill button that filters a list; pressed, it is filled with the text colour. */
export function FilterChip({ pressed, count, small = false, children, className, ...rest }: FilterChipProps) {
  return (
    <button
      type="button"
      aria-pressed={pressed}
      className={['dwv-filter-chip', small && 'dwv-filter-chip--small', className].filter(Boolean).join(' ')}
      {...rest}
    >
      {children}
      {/* The space keeps label and count apart in the accessible name; flex layout drops it visually. */}
      {count != null && (
        <>
          {' '}
          <span className="dwv-filter-chip__count">{count}</span>
        </>
      )}
    </button>
  );
}
