import { useCallback, useState } from 'react';
import type { PageProps } from '../../frame/pageProps';
import { QuickNotesPanel } from './QuickNotesPanel';
import { ActivityPanel } from './ActivityPanel';
import { HistoryPanel } from './HistoryPanel';
import { NotesVisit } from './visit';
import './notes.css';

/** Quick notes beside the history of changes to the plan and the log of recent ones. */
export default function NotesPage({ prepared }: PageProps) {
  // Chosen from the sidebar, the page's lists were asked for first and are usually in by now.
  const visit = prepared instanceof NotesVisit ? prepared : undefined;
  // Notes changed here leave the task list as it is; History hears of them through this count.
  const [noteChanges, setNoteChanges] = useState(0);
  const noteChanged = useCallback(() => setNoteChanges((n) => n + 1), []);
  return (
    <div className="dwv-notes">
      <QuickNotesPanel first={visit?.notes} onChange={noteChanged} />
      <div className="dwv-notes__side">
        <HistoryPanel first={visit?.history} follow={noteChanges} />
        <ActivityPanel visit={visit} />
      </div>
    </div>
  );
}
