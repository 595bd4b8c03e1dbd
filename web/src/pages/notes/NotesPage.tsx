import { NotebookPen } from 'lucide-react';
import { PagePlaceholder } from '../../components/PagePlaceholder';
import './notes.css';

/** The Notes page. */
export default function NotesPage() {
  return (
    <div className="dwv-notes">
      <PagePlaceholder icon={NotebookPen} title="Notes" />
    </div>
  );
}
