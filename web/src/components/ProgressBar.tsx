interface ProgressBarProps {
  /** Names the bar for assistive technology, e.g. "Done today". */
  label: string;
  value: number;
  max: number;
  /** Height in px. */
  size?: 4 | 6 | 8;
  /** Warning once something runs over (tracked time past its estimate). */
  tone?: 'accent' | 'warning';
}

/** A thin bar filled to value ÷ max (never past full), exposed as a progress bar. */
export function ProgressBar({ label, value, max, size = 6, tone = 'accent' }: ProgressBarProps) {
  const share = max > 0 ? Math.min(1, Math.max(0, value / max)) : 0;
  return (
    <div
      role="progressbar"
      aria-label={label}
      aria-valuenow={value}
      aria-valuemin={0}
      aria-valuemax={max}
      className={`dwv-progress dwv-progress--${tone}`}
      style={{ height: size }}
    >
      <span className="dwv-progress__fill" style={{ width: `${share * 100}%` }} />
    </div>
  );
}
