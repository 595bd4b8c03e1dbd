import { Settings } from 'lucide-react';
import { PagePlaceholder } from '../../components/PagePlaceholder';
import './settings.css';

/** The Settings page. */
export default function SettingsPage() {
  return (
    <div className="dwv-settings">
      <PagePlaceholder icon={Settings} title="Settings" />
    </div>
  );
}
