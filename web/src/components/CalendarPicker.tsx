// The month calendar of the date fields' pickers, loaded the first time a picker opens: the
// calendar library and its date arithmetic stay out of the scripts the window needs at start.
import { DayPicker } from 'react-day-picker';
import 'react-day-picker/style.css';
import './calendar.css';
import { formatDate, locale } from '../data/format';
import { dayOf, type CalendarDay } from '../data/typedDates';

interface CalendarPickerProps {
  selected: CalendarDay | null;
  onPick: (day: CalendarDay) => void;
}

interface WeekInfo {
  firstDay: number;
}

/** The locale's first day of the week (0 Sunday), where the engine can tell it; else Monday. */
function weekStart(): 0 | 1 | 2 | 3 | 4 | 5 | 6 {
  try {
    const tag = new Intl.Locale(locale() ?? 'en-US') as Intl.Locale & { getWeekInfo?: () => WeekInfo; weekInfo?: WeekInfo };
    const info = tag.getWeekInfo?.() ?? tag.weekInfo;
    return info ? ((info.firstDay % 7) as 0 | 1 | 2 | 3 | 4 | 5 | 6) : 1;
  } catch {
    return 1;
  }
}

// Names of months and weekdays come from the web view's locale, as every other date the app shows.
const formatters = {
  formatCaption: (month: Date) => formatDate({ month: 'long', year: 'numeric' }, month),
  formatWeekdayName: (day: Date) => formatDate({ weekday: 'short' }, day),
};

const labels = {
  labelDayButton: (day: Date, modifiers: { today?: boolean; selected?: boolean }) =>
    [formatDate({ weekday: 'long', month: 'long', day: 'numeric', year: 'numeric' }, day), modifiers.today && 'today', modifiers.selected && 'chosen']
      .filter(Boolean)
      .join(', '),
};

export default function CalendarPicker({ selected, onPick }: CalendarPickerProps) {
  const date = selected ? new Date(selected.year, selected.month - 1, selected.day) : undefined;
  return (
    <DayPicker
      className="dwv-calendar"
      mode="single"
      required
      selected={date}
      defaultMonth={date}
      onSelect={(day: Date) => onPick(dayOf(day))}
      weekStartsOn={weekStart()}
      formatters={formatters}
      labels={labels}
      autoFocus
    />
  );
}
