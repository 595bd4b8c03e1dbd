import { CalendarDays, Clock } from 'lucide-react';
import { lazy, Suspense, useLayoutEffect, useRef, type KeyboardEvent, type ReactNode } from 'react';
import {
  dateTimeText,
  dayExample,
  dayOf,
  dayText,
  localSeconds,
  readDateTime,
  readDay,
  readTime,
  timeExample,
  timeText,
  type CalendarDay,
} from '../data/typedDates';
import { Spinner } from './Spinner';
import { TypedField } from './TypedField';

const CalendarPicker = lazy(() => import('./CalendarPicker'));

function Calendar(props: { selected: CalendarDay | null; onPick: (day: CalendarDay) => void }) {
  return (
    <Suspense fallback={<Spinner />}>
      <CalendarPicker {...props} />
    </Suspense>
  );
}

const STEP_MINUTES = 30;
const TIMES = Array.from({ length: (24 * 60) / STEP_MINUTES }, (_, i) => i * STEP_MINUTES);
const MORNING = 9 * 60;

/**
 * The times of the day in half-hour steps, the chosen (or nearest) one scrolled into view and, with
 * `autoFocus`, marked for the picker to focus when it opens.
 */
function TimeList({ chosen, onPick, autoFocus }: { chosen: number | null; onPick: (minute: number) => void; autoFocus: boolean }) {
  const list = useRef<HTMLDivElement>(null);
  const nearest = Math.floor((chosen ?? MORNING) / STEP_MINUTES) * STEP_MINUTES;
  useLayoutEffect(() => {
    const button = list.current?.querySelector<HTMLButtonElement>(`[data-minute="${nearest}"]`);
    if (!button || !list.current) return;
    list.current.scrollTop = button.offsetTop - list.current.clientHeight / 2 + button.offsetHeight / 2;
  }, [nearest]);

  function move(event: KeyboardEvent<HTMLDivElement>) {
    const buttons = [...(list.current?.querySelectorAll<HTMLButtonElement>('button') ?? [])];
    const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
    const to = { ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: buttons.length - 1 }[event.key];
    if (to == null || at < 0) return;
    event.preventDefault();
    buttons[Math.max(0, Math.min(buttons.length - 1, to))].focus();
  }

  return (
    <div ref={list} className="dwv-times" role="group" aria-label="Times" onKeyDown={move}>
      {TIMES.map((minute) => (
        <button
          key={minute}
          type="button"
          className="dwv-times__time"
          data-minute={minute}
          data-autofocus={autoFocus && minute === nearest ? '' : undefined}
          aria-pressed={minute === chosen}
          tabIndex={minute === nearest ? 0 : -1}
          onClick={() => onPick(minute)}
        >
          {timeText(minute)}
        </button>
      ))}
    </div>
  );
}

interface FieldProps<T> {
  label: string;
  value: T | null;
  onCommit: (value: T | null) => void;
  description?: ReactNode;
}

/** A calendar day, typed or picked from a month calendar. */
export function DayField({ label, value, onCommit, description, placeholder }: FieldProps<CalendarDay> & { placeholder: string }) {
  return (
    <TypedField
      label={label}
      placeholder={placeholder}
      description={description}
      value={value}
      show={dayText}
      read={(text) => readDay(text)}
      problem={`Type a date like ${dayExample()}, or leave it empty.`}
      onCommit={onCommit}
      picker={{
        icon: CalendarDays,
        label: 'Choose a date',
        render: ({ current, choose }) => <Calendar selected={current} onPick={(day) => choose(day, true)} />,
      }}
    />
  );
}

/** A local date and time (epoch seconds), typed or picked from a calendar and a list of times. */
export function DateTimeField({ label, value, onCommit, description, placeholder }: FieldProps<number> & { placeholder: string }) {
  return (
    <TypedField
      label={label}
      placeholder={placeholder}
      description={description}
      value={value}
      show={dateTimeText}
      read={(text) => readDateTime(text)}
      problem={`Type a date and time like ${dayExample()}, ${timeExample()}, or leave it empty.`}
      onCommit={onCommit}
      picker={{
        icon: CalendarDays,
        label: 'Choose a date and time',
        className: 'dwv-picker--both',
        render: ({ current, choose }) => {
          const at = current == null ? null : new Date(current * 1000);
          const minute = at ? at.getHours() * 60 + at.getMinutes() : null;
          const day = at ? dayOf(at) : null;
          return (
            <>
              <Calendar selected={day} onPick={(picked) => choose(localSeconds(picked, minute ?? MORNING), false)} />
              <TimeList chosen={minute} onPick={(picked) => choose(localSeconds(day ?? dayOf(new Date()), picked), true)} autoFocus={false} />
            </>
          );
        },
      }}
    />
  );
}

/** A minute of the day, typed or picked from a list, in the locale's clock. */
export function TimeField({
  label,
  value,
  onCommit,
  description,
  placeholder,
  onReadable,
}: FieldProps<number> & { placeholder: string; onReadable: (readable: boolean) => void }) {
  return (
    <TypedField
      label={label}
      placeholder={placeholder}
      description={description}
      value={value}
      show={timeText}
      read={readTime}
      problem={`Type a time like ${timeExample()}, or leave it empty.`}
      onCommit={onCommit}
      live={{ onReadable }}
      picker={{
        icon: Clock,
        label: 'Choose a time',
        render: ({ current, choose }) => <TimeList chosen={current} onPick={(minute) => choose(minute, true)} autoFocus />,
      }}
    />
  );
}
