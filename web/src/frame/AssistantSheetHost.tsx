import { Sheet } from '../components/Sheet';
import { product } from '../product';

/** The right-hand sheet the top bar's "Ask AI" opens; the assistant panel fills it. */
export function AssistantSheetHost({ open, onClose }: { open: boolean; onClose: () => void }) {
  return (
    <Sheet open={open} onClose={onClose} title={product.aiName} className="dwv-sheet--assistant">
      <p className="dwv-muted">Say what's going on. You'll see every change before it's made.</p>
    </Sheet>
  );
}
