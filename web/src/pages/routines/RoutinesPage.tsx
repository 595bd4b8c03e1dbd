import { RefreshCw } from 'lucide-react';
import { PagePlaceholder } from '../../components/PagePlaceholder';
import './routines.css';

/** The Routines page. */
export default function RoutinesPage() {
  return (
    <div className="dwv-routines">
      <PagePlaceholder icon={RefreshCw} title="Routines" />
    </div>
  );
}
