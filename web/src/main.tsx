import { createRoot } from 'react-dom/client';
import { planService } from './data/planService';
import type { Task } from './data/types';
import { App, startPage } from './frame/App';
import { initTheme } from './frame/theme';
import './styles/fonts.css';
import './styles/tokens.css';
import './styles/base.css';
import './styles/components.css';
import './styles/frame.css';

// Performance marks named dwv-... show where the page spends its start; the desktop app's
// start-up trace prints them.
performance.mark('dwv-script-run');

// The stored look goes on the root element before anything is drawn, so no page flashes.
initTheme();

// The first task list is asked for at once, while the start page's module arrives, and React's
// first render draws the frame with them (index.html's boot screen shows meanwhile). A list that
// could not be read is shown empty until the next load, as the store does.
const firstList = planService.list().then(
  (tasks) => {
    performance.mark('dwv-first-list');
    return tasks;
  },
  (): Task[] => [],
);
void Promise.all([firstList, startPage]).then(([tasks]) =>
  createRoot(document.getElementById('root')!).render(<App firstList={tasks} />),
);
