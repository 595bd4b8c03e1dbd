import { useState } from 'react';
import { Button } from '../../components/Button';
import { Panel } from '../../components/Panel';
import { updatesEnabled } from '../../data/directCommands';
import { useLoaded, valueOf } from '../../data/useLoaded';
import { useToasts } from '../../frame/toasts/Toasts';
import { product } from '../../product';
import { appVersion } from '../../shell';
import { checkForUpdates } from '../../shell/updates';

/** The version, the update check where this build can update itself, and the way to the maker. */
export function AboutCard() {
  const { loaded: version } = useLoaded(appVersion);
  const { loaded: enabled } = useLoaded(updatesEnabled);
  const toasts = useToasts();
  const [checking, setChecking] = useState(false);
  const known = valueOf(version);

  async function check() {
    setChecking(true);
    try {
      await checkForUpdates(false, toasts.add);
    } finally {
      setChecking(false);
    }
  }

  return (
    <Panel level={3} title="About">
      <p className="dwv-settings__text">
        {known ? `${product.name} version ${known} by ${product.company}` : `${product.name} by ${product.company}`}
      </p>
      <div className="dwv-settings__about-actions">
        {valueOf(enabled) === true && (
          <Button variant="secondary" size="sm" busy={checking} onClick={() => void check()}>
            Check for updates
          </Button>
        )}
        <a className="dwv-settings__support" href={product.supportUrl} target="_blank" rel="noreferrer">
          Contact support
        </a>
      </div>
    </Panel>
  );
}
