interface SpinnerProps {
  label?: string;
  size?: 'md' | 'sm';
}

/** A turning ring, announced with its label. */
export function Spinner({ label = 'Loading', size = 'md' }: SpinnerProps) {
  return <span className={`dwv-spinner dwv-spinner--${size}`} role="status" aria-label={label} />;
}
