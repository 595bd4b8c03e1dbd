import type { PageProps } from '../../frame/pageProps';
import { QuickNotesPanel } from './QuickNotesPanel';
import { ActivityPanel } from './ActivityPanel';
import { NotesVisit } from './visit';
import './notes.css';

/** Quick notes beside the log of recent changes to the plan. */
export default function NotesPage({ prepared }: PageProps) {
  // Chosen from the sidebar, the page's lists were asked for first and are usually in by now.
  const visit = prepared instanceof NotesVisit ? prepared : undefined;
  return (
    <div className="dwv-notes">
      <QuickNotesPanel first={visit?.notes} />
      <ActivityPanel visit={visit} />
    </div>
  );
}
