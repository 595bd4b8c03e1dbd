import * as RadixSwitch from '@radix-ui/react-switch';
import * as ToggleGroup from '@radix-ui/react-toggle-group';
import { useId, type ReactNode } from 'react';

interface SwitchProps {
  label: ReactNode;
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled?: boolean;
}

/** An on/off switch: a 44 × 26 px track with a white thumb, accent-coloured when on. */
export function Switch({ label, checked, onChange, disabled }: SwitchProps) {
  const id = useId();
  return (
    <div className="dwv-toggle-row">
      <label htmlFor={id}>{label}</label>
      <RadixSwitch.Root id={id} className="dwv-switch" checked={checked} onCheckedChange={onChange} disabled={disabled}>
        <RadixSwitch.Thumb className="dwv-switch__thumb" />
      </RadixSwitch.Root>
    </div>
  );
}

interface CheckboxProps {
  label: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
  /** Hides the label visually; it still names the box. */
  hideLabel?: boolean;
}

export function Checkbox({ label, checked, onChange, hideLabel = false }: CheckboxProps) {
  return (
    <label className="dwv-checkbox">
      <input type="checkbox" checked={checked} onChange={(e) => onChange(e.target.checked)} />
      <span className={hideLabel ? 'dwv-visually-hidden' : undefined}>{label}</span>
    </label>
  );
}

interface SegmentedProps<V extends string> {
  label: string;
  options: readonly { value: V; label: string }[];
  value: V;
  onChange: (value: V) => void;
}

/** A two- or three-way switch of equal columns; exactly one is chosen. */
export function Segmented<V extends string>({ label, options, value, onChange }: SegmentedProps<V>) {
  const labelId = useId();
  return (
    <div className="dwv-field">
      <span id={labelId} className="dwv-field__label">
        {label}
      </span>
      <ToggleGroup.Root
        type="single"
        className="dwv-segmented"
        style={{ gridTemplateColumns: `repeat(${options.length}, 1fr)` }}
        aria-labelledby={labelId}
        value={value}
        // Clicking the chosen column again would clear it; a switch always has one choice.
        onValueChange={(next) => next && onChange(next as V)}
      >
        {options.map((option) => (
          <ToggleGroup.Item key={option.value} value={option.value} className="dwv-segmented__item">
            {option.label}
          </ToggleGroup.Item>
        ))}
      </ToggleGroup.Root>
    </div>
  );
}
