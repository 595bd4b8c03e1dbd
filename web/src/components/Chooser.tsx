import * as Select from '@radix-ui/react-select';
import { Check, ChevronDown } from 'lucide-react';
import { useId, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';

interface ChooserProps<V extends string> {
  label: string;
  options: readonly { value: V; label: string }[];
  value: V | null;
  onChange: (value: V) => void;
  /** Shown in place of the chosen label, for a value that none of the options names. */
  shown?: ReactNode;
}

/**
 * The option that typing `search` on the closed chooser picks: the next one after the current whose
 * label starts with it, and a repeated letter steps through the labels starting with that letter.
 */
export function typedOption<V extends string>(options: ChooserProps<V>['options'], search: string, current: V | null): V | null {
  const repeated = search.length > 1 && [...search].every((c) => c === search[0]);
  const wanted = (repeated ? search[0] : search).toLocaleLowerCase();
  const from = options.findIndex((o) => o.value === current);
  // A search still being typed may stay on the current option; a fresh letter moves on from it.
  const start = wanted.length > 1 ? Math.max(from, 0) : from + 1;
  const ordered = [...options.slice(start), ...options.slice(0, start)];
  return ordered.find((o) => o.label.toLocaleLowerCase().startsWith(wanted))?.value ?? null;
}

/** A labelled button showing the chosen entry ("Choose…" when none) that opens the list of options. */
export function Chooser<V extends string>({ label, options, value, onChange, shown }: ChooserProps<V>) {
  const labelId = useId();
  // The list is drawn only while open: a sheet holds several choosers, and drawing every list
  // unseen made opening it slow. The trigger shows the chosen label itself and keeps typeahead.
  const [open, setOpen] = useState(false);
  const typed = useRef({ search: '', at: 0 });
  const chosen = options.find((o) => o.value === value);

  function typeahead(event: KeyboardEvent<HTMLButtonElement>) {
    if (event.key.length !== 1 || event.key === ' ' || event.ctrlKey || event.metaKey || event.altKey) return;
    event.preventDefault();
    const search = (event.timeStamp - typed.current.at < 1000 ? typed.current.search : '') + event.key;
    typed.current = { search, at: event.timeStamp };
    const next = typedOption(options, search, value);
    if (next != null && next !== value) onChange(next);
  }

  return (
    <div className="dwv-field">
      <span id={labelId} className="dwv-field__label">
        {label}
      </span>
      <Select.Root value={value ?? ''} onValueChange={(next) => onChange(next as V)} open={open} onOpenChange={setOpen}>
        <Select.Trigger className="dwv-input dwv-chooser" aria-labelledby={labelId} onKeyDown={typeahead}>
          <Select.Value placeholder={<span className="dwv-muted">Choose…</span>}>{shown ?? chosen?.label}</Select.Value>
          <Select.Icon asChild>
            <ChevronDown size={16} aria-hidden="true" />
          </Select.Icon>
        </Select.Trigger>
        {open && (
          <Select.Portal>
            <Select.Content className="dwv-chooser__list" position="popper" sideOffset={4}>
              <Select.Viewport>
                {options.map((option) => (
                  <Select.Item key={option.value} value={option.value} className="dwv-chooser__item">
                    <Select.ItemText>{option.label}</Select.ItemText>
                    <Select.ItemIndicator className="dwv-chooser__check">
                      <Check size={16} aria-hidden="true" />
                    </Select.ItemIndicator>
                  </Select.Item>
                ))}
              </Select.Viewport>
            </Select.Content>
          </Select.Portal>
        )}
      </Select.Root>
    </div>
  );
}
