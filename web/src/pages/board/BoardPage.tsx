import { Columns3 } from 'lucide-react';
import { PagePlaceholder } from '../../components/PagePlaceholder';
import './board.css';

/** The Board page. */
export default function BoardPage() {
  return (
    <div className="dwv-board">
      <PagePlaceholder icon={Columns3} title="Board" />
    </div>
  );
}
