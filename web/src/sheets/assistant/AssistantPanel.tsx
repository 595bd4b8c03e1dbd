import type { AssistantPanelProps } from '../sheetProps';
import './assistant.css';

/** The assistant panel's content, for now its opening line. */
export default function AssistantPanel(_: AssistantPanelProps) {
  return (
    <div className="dwv-assistant">
      <p className="dwv-muted">Say what's going on. You'll see every change before it's made.</p>
    </div>
  );
}
