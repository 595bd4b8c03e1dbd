import * as Select from '@radix-ui/react-select';
import { Check, ChevronDown } from 'lucide-react';
import { useId, type ReactNode } from 'react';

interface ChooserProps<V extends string> {
  label: string;
  options: readonly { value: V; label: string }[];
  value: V | null;
  onChange: (value: V) => void;
  /** Shown in place of the chosen label, for a value that none of the options names. */
  shown?: ReactNode;
}

/** A labelled button showing the chosen entry ("Choose…" when none) that opens the list of options. */
export function Chooser<V extends string>({ label, options, value, onChange, shown }: ChooserProps<V>) {
  const labelId = useId();
  return (
    <div className="dwv-field">
      <span id={labelId} className="dwv-field__label">
        {label}
      </span>
      <Select.Root value={value ?? undefined} onValueChange={(next) => onChange(next as V)}>
        <Select.Trigger className="dwv-input dwv-chooser" aria-labelledby={labelId}>
          <Select.Value placeholder={<span className="dwv-muted">Choose…</span>}>{shown}</Select.Value>
          <Select.Icon asChild>
            <ChevronDown size={16} aria-hidden="true" />
          </Select.Icon>
        </Select.Trigger>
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
      </Select.Root>
    </div>
  );
}
