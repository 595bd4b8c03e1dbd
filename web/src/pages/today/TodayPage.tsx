import { CalendarCheck } from 'lucide-react';
import { PagePlaceholder } from '../../components/PagePlaceholder';
import { QuickAdd } from './QuickAdd';
import './today.css';

/** Today, for now: the add field over the page's placeholder. */
export default function TodayPage() {
  return (
    <div className="dwv-today">
      <QuickAdd />
      <PagePlaceholder icon={CalendarCheck} title="Today" />
    </div>
  );
}
