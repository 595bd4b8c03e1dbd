import { createRoot } from 'react-dom/client';
import { App } from './frame/App';
import { initTheme } from './frame/theme';
import './styles/fonts.css';
import './styles/tokens.css';
import './styles/base.css';
import './styles/components.css';
import './styles/frame.css';

// The stored look goes on the root element before anything is drawn, so no page flashes.
initTheme();
createRoot(document.getElementById('root')!).render(<App />);
