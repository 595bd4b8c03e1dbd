import './taskPieces.css';

const COLOURS: readonly [string[], string][] = [
  [['pdf'], '#d4493f'],
  [['doc', 'docx'], '#2f6fd6'],
  [['txt', 'md'], '#6b6f76'],
  [['xls', 'xlsx', 'csv'], '#1f8a4c'],
  [['ppt', 'pptx'], '#d0682c'],
  [['png', 'jpg', 'jpeg', 'heic', 'gif'], '#8a52c9'],
  [['dwg'], '#0f8c8c'],
  [['zip'], '#8d7a4a'],
  [['mp4', 'mov'], '#c2417a'],
];
const OTHER = '#6b6f76';

/** The text after a file name's last dot, or the whole name when it has none. */
export function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? name : name.slice(dot + 1);
}

export function badgeColour(extension: string): string {
  const lower = extension.toLowerCase();
  return COLOURS.find(([list]) => list.includes(lower))?.[1] ?? OTHER;
}

export function badgeText(extension: string): string {
  return extension ? extension.toLowerCase().slice(0, 4).toUpperCase() : 'FILE';
}

/** A coloured square naming a file's kind by its extension. */
export function FileBadge({ extension, size }: { extension: string; size: number }) {
  const text = badgeText(extension);
  return (
    <span
      className="dwv-file-badge"
      aria-hidden="true"
      style={{ width: size, height: size, background: badgeColour(extension), fontSize: size * (text.length === 4 ? 0.24 : 0.28) }}
    >
      {text}
    </span>
  );
}
