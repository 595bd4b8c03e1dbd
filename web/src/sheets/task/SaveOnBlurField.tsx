import { useState, type KeyboardEvent } from 'react';
import { TextArea, TextField } from '../../components/Field';
import { keepsEscape } from '../../components/overlayFocus';

interface SaveOnBlurFieldProps {
  label: string;
  /** The stored value; the shown text is reset to it whenever it changes. */
  value: string;
  /** Called with the shown text when the field is left with a change; answers the value now stored, or null when saving failed. */
  onSave: (text: string) => Promise<string | null>;
  multiline?: boolean;
  placeholder?: string;
  suggestions?: readonly string[];
  className?: string;
}

/**
 * A text field that saves when it is left with a change. A single line also saves on Enter and
 * puts the stored text back on Escape (sending nothing). Typing survives refreshes of the task
 * unless this field's own stored value changes, and a failed save keeps it, so leaving retries.
 */
export function SaveOnBlurField({ label, value, onSave, multiline = false, placeholder, suggestions, className }: SaveOnBlurFieldProps) {
  const [text, setText] = useState(value);
  const [stored, setStored] = useState(value);
  if (stored !== value) {
    setStored(value);
    setText(value);
  }
  const changed = text !== value;

  async function save() {
    if (!changed) return;
    const sent = text;
    const saved = await onSave(sent);
    // A save the store answers with the old value (typing trimmed back to it, say) leaves the stored
    // value as it was, so the field shows what was stored unless the user has typed on since.
    if (saved != null) setText((current) => (current === sent ? saved : current));
  }

  function keyDown(event: KeyboardEvent<HTMLInputElement>) {
    if (event.key === 'Enter') {
      event.preventDefault();
      event.currentTarget.blur();
    } else if (event.key === 'Escape' && changed) {
      event.preventDefault();
      setText(value);
    }
  }

  const common = { label, placeholder, className, value: text, onBlur: () => void save() };
  if (multiline) return <TextArea {...common} rows={4} onChange={(e) => setText(e.target.value)} />;
  return <TextField {...common} suggestions={suggestions} onChange={(e) => setText(e.target.value)} onKeyDown={keyDown} {...keepsEscape(changed)} />;
}
