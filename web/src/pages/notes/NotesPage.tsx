import { QuickNotesPanel } from './QuickNotesPanel';
import { ActivityPanel } from './ActivityPanel';
import './notes.css';

/** Quick notes beside the log of recent changes to the plan. */
export default function NotesPage() {
  return (
    <div className="dwv-notes">
      <QuickNotesPanel />
      <ActivityPanel />
    </div>
  );
}
