import * as RadixSwitch from '@radix-ui/react-switch';
import * as ToggleGroup from '@radix-ui/react-toggle-group';
import { useId, type ReactNode } from 'react';

interface SwitchProps {
  label: ReactNode;
  /** Names the switch for assistive technology only, for a switch whose row already says what it is. */
  hideLabel?: boolean;
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled?: boolean;
}

/** An on/off switch: a 44 × 26 px track with a white thumb, accent-coloured when on. */
export function Switch({ label, hideLabel = false, checked, onChange, disabled }: SwitchProps) {
  const id = useId();
  const track = (
    <RadixSwitch.Root id={id} className="dwv-switch" checked={checked} onCheckedChange={onChange} disabled={disabled}>
      <RadixSwitch.Thumb className="dwv-switch__thumb" />
    </RadixSwitch.Root>
  );
  return (
    <div className={hideLabel ? 'dwv-switch-alone' : 'dwv-toggle-row'}>
      <label htmlFor={id} className={hideLabel ? 'dwv-visually-hidden' : undefined}>
        {label}
      </label>
      {track}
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
  /** The group's name; shown above the columns unless `hideLabel`. */
  label: string;
  hideLabel?: boolean;
  options: readonly { value: V; label: string }[];
  value: V;
  onChange: (value: V) => void;
}

/** A two- or three-way switch of equal columns; exactly one is chosen. Arrow keys move between them. */
export function Segmented<V extends string>({ label, hideLabel = false, options, value, onChange }: SegmentedProps<V>) {
  const labelId = useId();
  return (
    <div className="dwv-field">
      <span id={labelId} className={hideLabel ? 'dwv-visually-hidden' : 'dwv-field__label'}>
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
