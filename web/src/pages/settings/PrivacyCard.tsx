import { ShieldCheck } from 'lucide-react';
import { Panel } from '../../components/Panel';
import { product } from '../../product';

const LINES = [
  'Your tasks, notes, routines and time stay on this computer.',
  "Attached files aren't copied or uploaded. Tasks only remember where they are.",
  // Says all that the assistant's request carries (see sheets/assistant/request.ts).
  `${product.aiName} only receives what you type, the date and time, your open tasks (title, status, priority, when, project, due date) and your project names, and only when you ask it something.`,
];

export function PrivacyCard() {
  return (
    <Panel level={3} title="Privacy">
      <ul className="dwv-settings__privacy">
        {LINES.map((line) => (
          <li key={line}>
            <ShieldCheck size={18} aria-hidden="true" className="dwv-settings__shield" />
            <span>{line}</span>
          </li>
        ))}
      </ul>
    </Panel>
  );
}
