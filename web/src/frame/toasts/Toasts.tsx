import * as RadixToast from '@radix-ui/react-toast';
import { X } from 'lucide-react';
import { createContext, useContext, useState, useSyncExternalStore, type ReactNode } from 'react';
import { UNDO_KEYS } from '../undoKeys';
import { useWindowFocused } from '../useWindowFocused';
import { createToastStore, type Toast, type ToastApi, type ToastStore } from './toastStore';

const ToastContext = createContext<ToastApi | null>(null);

/** The `toasts` API: `add` shows one and answers its id, `close` closes it. */
export function useToasts(): ToastApi {
  const api = useContext(ToastContext);
  if (!api) throw new Error('useToasts must be used inside ToastProvider');
  return api;
}

function ToastItem({ toast, onClose }: { toast: Toast; onClose: () => void }) {
  // The stack pauses when the window loses the focus, but a toast that arrives while it is away
  // would start its timer: it waits, and runs its whole timeout once the window is back.
  const focused = useWindowFocused();
  return (
    <RadixToast.Root
      className={`dwv-toast dwv-toast--${toast.tone}`}
      // Danger is announced at once; everything else waits for a pause in speech.
      type={toast.tone === 'danger' ? 'foreground' : 'background'}
      duration={toast.timeout === 0 || !focused ? Infinity : toast.timeout}
      onOpenChange={(open) => !open && onClose()}
    >
      <div className="dwv-toast__text">
        <RadixToast.Title className="dwv-toast__title">{toast.title}</RadixToast.Title>
        {toast.description && (
          <RadixToast.Description className="dwv-toast__description">{toast.description}</RadixToast.Description>
        )}
      </div>
      {(toast.undo || toast.action) && (
        <div className="dwv-toast__actions">
          {toast.undo && (
            <RadixToast.Action asChild altText={`Undo with ${UNDO_KEYS}`}>
              <button type="button" className="dwv-button dwv-button--secondary dwv-button--sm" onClick={toast.undo}>
                Undo
              </button>
            </RadixToast.Action>
          )}
          {toast.action && (
            <RadixToast.Action asChild altText={toast.action.label}>
              <button type="button" className="dwv-button dwv-button--secondary dwv-button--sm" onClick={toast.action.onClick}>
                {toast.action.label}
              </button>
            </RadixToast.Action>
          )}
        </div>
      )}
      <RadixToast.Close className="dwv-button dwv-button--ghost dwv-button--sm dwv-button--icon dwv-toast__close" aria-label="Dismiss">
        <X size={16} aria-hidden="true" />
      </RadixToast.Close>
    </RadixToast.Root>
  );
}

/** Holds the toast stack and draws it in the bottom right corner above everything else. */
export function ToastProvider({ children, store: given }: { children: ReactNode; store?: ToastStore }) {
  const [store] = useState(() => given ?? createToastStore());
  const toasts = useSyncExternalStore(store.subscribe, store.list);
  return (
    <ToastContext.Provider value={store}>
      {/* Radix pauses every timer while the pointer or focus is in the stack and while the window is blurred. */}
      <RadixToast.Provider swipeDirection="right">
        {children}
        {toasts.map((toast) => (
          <ToastItem key={toast.id} toast={toast} onClose={() => store.close(toast.id)} />
        ))}
        {/* No hotkey: the interface has no global shortcuts. */}
        <RadixToast.Viewport className="dwv-toasts" hotkey={[]} label="Notifications" />
      </RadixToast.Provider>
    </ToastContext.Provider>
  );
}
