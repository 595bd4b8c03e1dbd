import { Chooser } from '../../components/Chooser';
import { Panel } from '../../components/Panel';
import { Segmented } from '../../components/Toggles';
import { useTheme, type Mode } from '../../frame/theme';

const MODES: { value: Mode; label: string }[] = [
  { value: 'system', label: 'Automatic' },
  { value: 'light', label: 'Light' },
  { value: 'dark', label: 'Dark' },
];

/** The mode and the accent colour; each choice applies at once and is remembered. */
export function AppearanceCard() {
  const { theme, mode, themes, themeInfo, setTheme, setMode } = useTheme();
  return (
    <Panel level={3} title="Appearance">
      <Segmented label="Mode" options={MODES} value={mode} onChange={(next) => setMode(next, true)} />
      <Chooser
        label="Accent colour"
        options={themes.map((key) => ({ value: key, label: themeInfo[key].label }))}
        value={theme}
        onChange={(next) => setTheme(next, true)}
      />
    </Panel>
  );
}
