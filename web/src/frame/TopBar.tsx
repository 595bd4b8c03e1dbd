import { Menu, Moon, Sparkles, Sun } from 'lucide-react';
import { memo } from 'react';
import { Button, IconButton } from '../components/Button';
import { usePage } from './PageContext';
import { pageFor } from './pages';
import { useIsDark, useTheme } from './theme';

interface TopBarProps {
  /** Present only in narrow windows, where the sidebar is a drawer. */
  onOpenMenu?: () => void;
  onAskAi: () => void;
}

export const TopBar = memo(function TopBar({ onOpenMenu, onAskAi }: TopBarProps) {
  const { page } = usePage();
  const { setMode } = useTheme();
  const dark = useIsDark();
  return (
    <header className="dwv-topbar">
      {onOpenMenu && <IconButton icon={Menu} label="Open menu" onClick={onOpenMenu} />}
      <h1 className="dwv-topbar__title">{pageFor(page).label}</h1>
      <div className="dwv-topbar__gap" />
      <Button variant="secondary" icon={Sparkles} onClick={onAskAi}>
        Ask AI
      </Button>
      {dark ? (
        <IconButton icon={Sun} label="Light mode" onClick={() => setMode('light', true)} />
      ) : (
        <IconButton icon={Moon} label="Dark mode" onClick={() => setMode('dark', true)} />
      )}
    </header>
  );
});
