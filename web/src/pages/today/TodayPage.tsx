import { pageFor } from '../../frame/pages';
import { PagePlaceholder } from '../PagePlaceholder';
import { QuickAdd } from './QuickAdd';

/** Today, for now: the add field over the page's placeholder. */
export function TodayPage() {
  return (
    <div className="dwv-today">
      <QuickAdd />
      <PagePlaceholder page={pageFor('today')} />
    </div>
  );
}
