import { Bot, Copy } from 'lucide-react';
import { Button } from '../../components/Button';
import { Panel } from '../../components/Panel';
import { mcpCommand } from '../../data/directCommands';
import { useLoaded, valueOf } from '../../data/useLoaded';
import { useToasts } from '../../frame/toasts/Toasts';
import { product } from '../../product';
import { mcpEntries } from './mcpEntries';

/** How to connect outside AI clients; shown only once the executable's path is known. */
export function McpCard() {
  const { loaded } = useLoaded(mcpCommand);
  const toasts = useToasts();
  const server = valueOf(loaded);
  if (!server) return null;

  async function copy(text: string) {
    try {
      await navigator.clipboard.writeText(text);
      toasts.add({ title: 'Copied', tone: 'success' });
    } catch {
      toasts.add({ title: "Couldn't copy", tone: 'danger' });
    }
  }

  return (
    <Panel
      level={3}
      className="dwv-settings__wide"
      title={
        <span className="dwv-settings__title">
          <Bot size={20} aria-hidden="true" className="dwv-settings__robot" />
          Use with your own AI
        </span>
      }
    >
      <p className="dwv-settings__text">
        Connect Claude, Codex or any MCP app to {product.name}, free. It can read your plan, add and update tasks, notes and
        timers, and pull time reports. It runs on this computer, and your agent only sees what it asks for.
      </p>
      {mcpEntries(server).map((entry) => (
        <div key={entry.label} role="group" aria-label={entry.label} className="dwv-settings__entry">
          <span className="dwv-settings__entry-label">{entry.label}</span>
          <div className="dwv-settings__entry-box">
            <pre className="dwv-settings__code">{entry.text}</pre>
            <Button variant="ghost" size="sm" icon={Copy} onClick={() => void copy(entry.text)}>
              Copy
            </Button>
          </div>
        </div>
      ))}
    </Panel>
  );
}
