import { useId, type ComponentProps, type KeyboardEvent, type ReactNode, type TextareaHTMLAttributes } from 'react';

interface FieldFrameProps {
  label: ReactNode;
  /** Names the field for assistive technology only (the placeholder or an icon says it on screen). */
  hideLabel?: boolean;
  description?: ReactNode;
  /** Says why what the field holds cannot be used; shown in place of the description. */
  problem?: ReactNode;
  children: (ids: { input: string; description?: string }) => ReactNode;
}

/**
 * Label above, control, optional muted description (or the field's problem) below, all tied
 * together for assistive technology.
 */
export function FieldFrame({ label, hideLabel, description, problem, children }: FieldFrameProps) {
  const input = useId();
  const descriptionId = useId();
  const below = problem ?? description;
  return (
    <div className="dwv-field">
      <label className={hideLabel ? 'dwv-visually-hidden' : 'dwv-field__label'} htmlFor={input}>
        {label}
      </label>
      {children({ input, description: below ? descriptionId : undefined })}
      {below && (
        <p id={descriptionId} className={problem ? 'dwv-field__problem' : 'dwv-field__description'} role={problem ? 'alert' : undefined}>
          {below}
        </p>
      )}
    </div>
  );
}

// With `ref`, so that a dialog can focus its first field on opening.
interface TextFieldProps extends Omit<ComponentProps<'input'>, 'id' | 'list'> {
  label: ReactNode;
  hideLabel?: boolean;
  description?: ReactNode;
  /** Offered while typing (for example the known projects); any other text is still allowed. */
  suggestions?: readonly string[];
}

export function TextField({ label, hideLabel, description, className, suggestions, ...rest }: TextFieldProps) {
  const listId = useId();
  return (
    <FieldFrame label={label} hideLabel={hideLabel} description={description}>
      {(ids) => (
        <>
          <input
            id={ids.input}
            aria-describedby={ids.description}
            list={suggestions ? listId : undefined}
            className={['dwv-input', className].filter(Boolean).join(' ')}
            {...rest}
          />
          {suggestions && (
            <datalist id={listId}>
              {suggestions.map((s) => (
                <option key={s} value={s} />
              ))}
            </datalist>
          )}
        </>
      )}
    </FieldFrame>
  );
}

interface TextAreaProps extends Omit<TextareaHTMLAttributes<HTMLTextAreaElement>, 'id' | 'onSubmit'> {
  label: ReactNode;
  hideLabel?: boolean;
  description?: ReactNode;
  /** Called on Command+Enter or Control+Enter; a plain Enter starts a new line. */
  onSubmit?: () => void;
}

/** A multi-line field, at least 88 px high and resizable in height only. */
export function TextArea({ label, hideLabel, description, className, onSubmit, onKeyDown, ...rest }: TextAreaProps) {
  function keyDown(event: KeyboardEvent<HTMLTextAreaElement>) {
    onKeyDown?.(event);
    if (onSubmit && !event.defaultPrevented && event.key === 'Enter' && (event.metaKey || event.ctrlKey)) {
      event.preventDefault();
      onSubmit();
    }
  }
  return (
    <FieldFrame label={label} hideLabel={hideLabel} description={description}>
      {(ids) => (
        <textarea
          id={ids.input}
          aria-describedby={ids.description}
          className={['dwv-input', 'dwv-input--multi', className].filter(Boolean).join(' ')}
          onKeyDown={keyDown}
          {...rest}
        />
      )}
    </FieldFrame>
  );
}
