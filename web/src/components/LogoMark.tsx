import { useId } from 'react';

/** The product's mark: a cream calendar page with a check on a teal rounded square. */
export function LogoMark({ size = 28 }: { size?: number }) {
  const gradient = useId();
  return (
    <svg width={size} height={size} viewBox="0 0 64 64" aria-hidden="true" className="dwv-logo">
      <defs>
        <linearGradient id={gradient} x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stopColor="#6fe0c2" />
          <stop offset="0.55" stopColor="#1f9e86" />
          <stop offset="1" stopColor="#0d4f4a" />
        </linearGradient>
      </defs>
      <rect width="64" height="64" rx="15" fill={`url(#${gradient})`} />
      <rect x="13" y="15" width="38" height="36" rx="6" fill="#f7f4ec" />
      <path d="M13 21a6 6 0 0 1 6-6h26a6 6 0 0 1 6 6v4H13z" fill="#0c3b38" />
      <rect x="21" y="10" width="5" height="10" rx="2.5" fill="#f7f4ec" stroke="#0c3b38" strokeWidth="2" />
      <rect x="38" y="10" width="5" height="10" rx="2.5" fill="#f7f4ec" stroke="#0c3b38" strokeWidth="2" />
      <path d="M23 38l6 6 12-12" fill="none" stroke="#1f9e86" strokeWidth="4.5" strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}
