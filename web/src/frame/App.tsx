import { Spinner } from '../components/Spinner';
import type { TaskService } from '../data/taskStore';
import { product } from '../product';
import { AppProvider, useReady } from './AppProvider';
import { PAGES } from './pages';
import { Shell } from './Shell';
import { ToastProvider } from './toasts/Toasts';

// The start page's module is fetched while the task list loads, not after.
void PAGES[0].load();

function Boot() {
  const ready = useReady();
  if (!ready) {
    return (
      // The same screen as the static one in index.html, so the first render changes nothing.
      <div className="dwv-boot">
        <Spinner label={`Opening ${product.name}`} />
      </div>
    );
  }
  return <Shell />;
}

export function App({ service }: { service?: TaskService }) {
  return (
    <ToastProvider>
      <AppProvider service={service}>
        <Boot />
      </AppProvider>
    </ToastProvider>
  );
}
