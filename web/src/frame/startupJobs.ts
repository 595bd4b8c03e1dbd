// The two jobs the shell starts by itself once it is first shown.
import { useEffect } from 'react';
import { importSummaryText } from '../data/format';
import { planService } from '../data/planService';
import { product } from '../product';
import { CHECK_INTERVAL_MS, checkForUpdates, lastCheck } from '../shell/updates';
import { useTaskMethods } from './AppProvider';
import type { ToastApi } from './toasts/toastStore';
import { useToasts } from './toasts/Toasts';

export const UPDATE_CHECK_DELAY_MS = 5000;

type ImportService = Pick<typeof planService, 'dayweaverStatus' | 'dayweaverImport'>;

/** Brings the older workspace over the first time it is found; any failure ends it silently. */
export async function firstStartImport(service: ImportService, refresh: () => Promise<void>, toasts: ToastApi) {
  try {
    const status = await service.dayweaverStatus();
    if (!status.path || status.imported_at != null) return;
    const summary = await service.dayweaverImport();
    await refresh();
    toasts.add({
      title: 'Your plan came with you',
      description: `Brought in ${importSummaryText(summary)} from the older ${product.name}. Its files weren't changed.`,
      tone: 'success',
      timeout: 12_000,
    });
  } catch {
    // The Settings page offers the import again, with its errors.
  }
}

/** At most one quiet check a day, counted from the last one that succeeded. */
export async function automaticUpdateCheck(toasts: ToastApi) {
  if (Date.now() - lastCheck() > CHECK_INTERVAL_MS) await checkForUpdates(true, toasts.add);
}

/** Runs both jobs once per start of the interface: the import at once, the update check 5 s later. */
export function useStartupJobs() {
  const actions = useTaskMethods();
  const toasts = useToasts();
  useEffect(() => {
    void firstStartImport(planService, actions.refresh, toasts);
    const timer = window.setTimeout(() => void automaticUpdateCheck(toasts), UPDATE_CHECK_DELAY_MS);
    return () => window.clearTimeout(timer);
    // Both never change, so the jobs run once per shell.
  }, [actions, toasts]);
}
