import { lazy, Suspense } from 'react';
import { Sheet } from '../components/Sheet';
import { Spinner } from '../components/Spinner';
import { product } from '../product';

// The panel is its own module (src/sheets/assistant/), fetched when the sheet first opens.
const AssistantPanel = lazy(() => import('../sheets/assistant/AssistantPanel'));

/** The right-hand sheet the top bar's "Ask AI" opens; the panel starts afresh each time. */
export function AssistantSheetHost({ open, onClose }: { open: boolean; onClose: () => void }) {
  return (
    <Sheet open={open} onClose={onClose} title={product.aiName} className="dwv-sheet--assistant">
      <Suspense fallback={<Spinner />}>{open && <AssistantPanel close={onClose} />}</Suspense>
    </Sheet>
  );
}
