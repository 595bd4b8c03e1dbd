import { useEffect, useState } from 'react';
import { Spinner } from '../components/Spinner';
import type { TaskService } from '../data/taskStore';
import type { Task } from '../data/types';
import { product } from '../product';
import { AppProvider, useReady } from './AppProvider';
import { PAGES } from './pages';
import { Shell } from './Shell';
import { ToastProvider } from './toasts/Toasts';

// The start page's module is fetched while the task list loads, not after.
let startPageLoaded = false;
/** Settles once the start page's module has arrived, or failed to (the page then shows its error). */
export const startPage: Promise<void> = PAGES[0].load().then(
  () => {
    startPageLoaded = true;
    performance.mark('dwv-start-page');
  },
  () => {
    startPageLoaded = true;
  },
);

function useStartPageLoaded(): boolean {
  const [loaded, setLoaded] = useState(startPageLoaded);
  useEffect(() => {
    if (loaded) return;
    let mounted = true;
    void startPage.then(() => mounted && setLoaded(true));
    return () => {
      mounted = false;
    };
  }, [loaded]);
  return loaded;
}

function Boot() {
  const ready = useReady();
  // The shell waits for the start page too: drawn before it, the page would show its own spinner
  // first, and React reveals a page that was waited for no sooner than 300 ms after that spinner.
  const pageLoaded = useStartPageLoaded();
  if (!ready || !pageLoaded) {
    return (
      // The same screen as the static one in index.html, so the first render changes nothing.
      <div className="dwv-boot">
        <Spinner label={`Opening ${product.name}`} />
      </div>
    );
  }
  return <Shell />;
}

/** `firstList`: the task list, when it was loaded before the app was drawn. */
export function App({ service, firstList }: { service?: TaskService; firstList?: Task[] }) {
  return (
    <ToastProvider>
      <AppProvider service={service} firstList={firstList}>
        <Boot />
      </AppProvider>
    </ToastProvider>
  );
}
