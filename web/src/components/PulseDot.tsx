/** The accent dot that marks a running timer; its glow stands still under reduced motion. */
export function PulseDot() {
  return <span className="dwv-pulse" aria-hidden="true" />;
}
