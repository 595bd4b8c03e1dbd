import { AboutCard } from './AboutCard';
import { AppearanceCard } from './AppearanceCard';
import { McpCard } from './McpCard';
import { OlderDayweaverCard } from './OlderDayweaverCard';
import { OtherComputersCard } from './OtherComputersCard';
import { PrivacyCard } from './PrivacyCard';
import './settings.css';

/** Everything that is not daily planning: outside AI clients, the look, privacy, the older app, the version. */
export default function SettingsPage() {
  return (
    <div className="dwv-settings">
      <header className="dwv-settings__head">
        <h2 className="dwv-settings__heading">Settings</h2>
        <p className="dwv-settings__lead">Connect your own AI, choose the look and see what stays on this computer.</p>
      </header>
      <div className="dwv-settings__grid">
        <McpCard />
        <AppearanceCard />
        <OtherComputersCard />
        <PrivacyCard />
        <OlderDayweaverCard />
        <AboutCard />
      </div>
    </div>
  );
}
