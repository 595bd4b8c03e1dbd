import { useId, type InputHTMLAttributes, type ReactNode, type TextareaHTMLAttributes } from 'react';

interface FieldFrameProps {
  label: ReactNode;
  description?: ReactNode;
  children: (ids: { input: string; description?: string }) => ReactNode;
}

/** Label above, control, optional muted description below, all tied together for assistive technology. */
function FieldFrame({ label, description, children }: FieldFrameProps) {
  const input = useId();
  const descriptionId = useId();
  return (
    <div className="dwv-field">
      <label className="dwv-field__label" htmlFor={input}>
        {label}
      </label>
      {children({ input, description: description ? descriptionId : undefined })}
      {description && (
        <p id={descriptionId} className="dwv-field__description">
          {description}
        </p>
      )}
    </div>
  );
}

interface TextFieldProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'id'> {
  label: ReactNode;
  description?: ReactNode;
}

export function TextField({ label, description, className, ...rest }: TextFieldProps) {
  return (
    <FieldFrame label={label} description={description}>
      {(ids) => (
        <input
          id={ids.input}
          aria-describedby={ids.description}
          className={['dwv-input', className].filter(Boolean).join(' ')}
          {...rest}
        />
      )}
    </FieldFrame>
  );
}

interface TextAreaProps extends Omit<TextareaHTMLAttributes<HTMLTextAreaElement>, 'id'> {
  label: ReactNode;
  description?: ReactNode;
}

/** A multi-line field, at least 88 px high and resizable in height only. */
export function TextArea({ label, description, className, ...rest }: TextAreaProps) {
  return (
    <FieldFrame label={label} description={description}>
      {(ids) => (
        <textarea
          id={ids.input}
          aria-describedby={ids.description}
          className={['dwv-input', 'dwv-input--multi', className].filter(Boolean).join(' ')}
          {...rest}
        />
      )}
    </FieldFrame>
  );
}
