import * as Popover from '@radix-ui/react-popover';
import type { LucideIcon } from 'lucide-react';
import { useRef, useState, type FocusEvent, type KeyboardEvent, type ReactNode } from 'react';
import type { Typed } from '../data/typedDates';
import { IconButton } from './Button';
import { FieldFrame } from './Field';
import { keepsEscape } from './overlayFocus';

export interface PickerControls<T> {
  /** The value the picker starts from: what is typed when it can be read, else the stored one. */
  current: T | null;
  /** Takes a value from the picker; `done` closes it. */
  choose: (value: T, done: boolean) => void;
}

export interface TypedFieldProps<T> {
  label: string;
  placeholder: string;
  description?: ReactNode;
  /** The stored value; the field shows it unless the user is typing another one. */
  value: T | null;
  /** The text the field shows for a value; equal texts count as the same value. */
  show: (value: T) => string;
  read: (text: string) => Typed<T>;
  /** Said under the field when what was typed cannot be read. */
  problem: string;
  /** A readable value or null (emptied), sent when the field is left, on Enter, or from the picker. */
  onCommit: (value: T | null) => void;
  /**
   * For a field inside a form that is saved as a whole: every readable text is sent as it is typed,
   * and whether the text can be read at all, so the form can refuse to save it.
   */
  live?: { onReadable: (readable: boolean) => void };
  picker: { icon: LucideIcon; label: string; className?: string; render: (controls: PickerControls<T>) => ReactNode };
}

/**
 * A text field for a date, a time or both, typed in the user's own forms, with a picker beside it.
 * Nothing is sent while the text is half typed: what was typed is read when the field is left or
 * on Enter, and sent only when it is complete; a text that cannot be read stays, says so under the
 * field and sends nothing. Escape puts the stored value back.
 */
export function TypedField<T>({ label, placeholder, description, value, show, read, problem, onCommit, live, picker }: TypedFieldProps<T>) {
  const shown = value == null ? '' : show(value);
  const [text, setText] = useState(shown);
  const [seen, setSeen] = useState(shown);
  // The last text sent while typing: its value coming back must not redraw the field under the typing.
  const [sent, setSent] = useState<string | null>(null);
  const [flagged, setFlagged] = useState(false);
  const [open, setOpen] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  const popover = useRef<HTMLDivElement>(null);
  // Set between pressing the picker's button and the picker opening: the text is not left then.
  const opening = useRef(false);
  if (seen !== shown) {
    setSeen(shown);
    if (shown !== sent) {
      setText(shown);
      setFlagged(false);
    }
  }

  const reading = read(text);
  const unreadable = 'unreadable' in reading;
  const readValue = 'value' in reading ? reading.value : null;

  function send(next: T | null) {
    const nextText = next == null ? '' : show(next);
    if (nextText !== shown) onCommit(next);
    return nextText;
  }

  function type(next: string) {
    setText(next);
    if (!live) return;
    const typed = read(next);
    live.onReadable(!('unreadable' in typed));
    if (!('unreadable' in typed)) setSent(send('value' in typed ? typed.value : null));
  }

  function commit() {
    setFlagged(unreadable);
    if (unreadable) return;
    const nextText = send(readValue);
    setSent(null);
    setText(nextText);
  }

  function choose(next: T, done: boolean) {
    const nextText = show(next);
    setFlagged(false);
    setSent(null);
    setText(nextText);
    if (nextText !== shown) onCommit(next);
    live?.onReadable(true);
    if (done) setOpen(false);
  }

  // The text is left when the focus moves on from it or from the picker, even to the picker's
  // button (Tab); pressing that button to open the picker, or going back to the text, is not leaving.
  function leave(event: FocusEvent) {
    const to = event.relatedTarget as Node | null;
    if (opening.current || (to && (to === input.current || popover.current?.contains(to)))) return;
    commit();
  }

  function openChange(next: boolean) {
    opening.current = false;
    setOpen(next);
  }

  const changed = text !== shown;
  function keyDown(event: KeyboardEvent<HTMLInputElement>) {
    if (event.key === 'Enter') {
      // In a form, Enter goes on to save it, which the form refuses while the text is unreadable.
      if (!live) event.preventDefault();
      commit();
    } else if (event.key === 'Escape' && changed && !live) {
      event.preventDefault();
      setText(shown);
      setFlagged(false);
    }
  }

  const Icon = picker.icon;
  return (
    <FieldFrame label={label} description={description} problem={flagged && unreadable ? problem : undefined}>
      {(ids) => (
        <div className="dwv-typed" onBlur={leave}>
          <input
            ref={input}
            id={ids.input}
            className="dwv-input dwv-typed__input"
            value={text}
            placeholder={placeholder}
            autoComplete="off"
            spellCheck={false}
            aria-describedby={ids.description}
            aria-invalid={flagged && unreadable ? true : undefined}
            onChange={(event) => type(event.target.value)}
            onKeyDown={keyDown}
            {...keepsEscape(changed && !live)}
          />
          <Popover.Root open={open} onOpenChange={openChange}>
            <Popover.Trigger asChild>
              <IconButton
                icon={Icon}
                label={picker.label}
                size="sm"
                className="dwv-typed__button"
                onPointerDown={() => (opening.current = !open)}
              />
            </Popover.Trigger>
            <Popover.Portal>
              <Popover.Content
                ref={popover}
                className={['dwv-picker', picker.className].filter(Boolean).join(' ')}
                align="end"
                sideOffset={6}
                collisionPadding={8}
                // The picker's chosen day or time takes the focus, not its first button.
                onOpenAutoFocus={(event) => {
                  event.preventDefault();
                  popover.current?.querySelector<HTMLElement>('[data-autofocus]')?.focus();
                }}
              >
                {picker.render({ current: unreadable ? value : readValue, choose })}
              </Popover.Content>
            </Popover.Portal>
          </Popover.Root>
        </div>
      )}
    </FieldFrame>
  );
}
