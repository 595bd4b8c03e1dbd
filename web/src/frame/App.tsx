import * as RadixTooltip from '@radix-ui/react-tooltip';
import { Spinner } from '../components/Spinner';
import type { TaskService } from '../data/taskStore';
import { product } from '../product';
import { AppProvider, useApp } from './AppProvider';
import { Shell } from './Shell';
import { ToastProvider } from './toasts/Toasts';

function Boot() {
  const { ready } = useApp();
  if (!ready) {
    return (
      <div className="dwv-boot">
        <Spinner label={`Opening ${product.name}`} />
      </div>
    );
  }
  return <Shell />;
}

export function App({ service }: { service?: TaskService }) {
  return (
    <RadixTooltip.Provider delayDuration={400}>
      <ToastProvider>
        <AppProvider service={service}>
          <Boot />
        </AppProvider>
      </ToastProvider>
    </RadixTooltip.Provider>
  );
}
