import { errorText } from '../../data/bridge';
import { useToasts } from '../../frame/toasts/Toasts';

/** Shows a failed action as a danger toast: the title names the action, the description is the error. */
export function useFailureToast() {
  const toasts = useToasts();
  return (title: string, error: unknown) => toasts.add({ title, description: errorText(error), tone: 'danger' });
}
