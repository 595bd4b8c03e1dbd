import { useState, type ReactNode } from 'react';
import { TextField } from '../../components/Field';

interface DateFieldProps {
  label: string;
  type: 'date' | 'datetime-local';
  /** The stored value as the field's text ('' for none); the field follows it when it changes. */
  value: string;
  description?: ReactNode;
  /** A complete value, or '' once the field is cleared. */
  onCommit: (text: string) => void;
}

/** A date or date-and-time field that sends a value only once it is complete or cleared. */
export function DateField({ label, type, value, description, onCommit }: DateFieldProps) {
  const [text, setText] = useState(value);
  const [stored, setStored] = useState(value);
  if (stored !== value) {
    setStored(value);
    setText(value);
  }
  return (
    <TextField
      label={label}
      type={type}
      value={text}
      description={description}
      onChange={(e) => {
        // A partly typed value reads as empty; leave the field alone until it is whole or cleared.
        if (e.target.validity.badInput) return;
        setText(e.target.value);
        if (e.target.value !== value) onCommit(e.target.value);
      }}
    />
  );
}
