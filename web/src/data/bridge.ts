// How a command is answered: over the desktop shell's bridge when the page runs inside it, by the
// in-memory preview when the address asks for it ("?demo"), and otherwise not at all. The preview
// and its sample plan are fetched only in that case, so the desktop never loads them.
import type { ArgsOf, CommandName, NoArgCommand, ResultOf, ShellFunctionName, ShellFunctions } from './commands';

/** What the desktop shell injects into the page before the front end starts. */
export interface DesktopBridge {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  /** Answers an unsubscribe function, or a promise of one. */
  listen(event: string, callback: (payload: unknown) => void): unknown;
}

declare global {
  interface Window {
    __DAYWEAVER__?: DesktopBridge;
  }
}

export const DESKTOP_ONLY = 'This works in the Dayweaver desktop app.';

/** A failed command; `message` is the text the user is shown. */
export class CommandError extends Error {}

export function isDesktop(): boolean {
  return typeof window !== 'undefined' && window.__DAYWEAVER__ != null;
}

export function isPreview(): boolean {
  return typeof window !== 'undefined' && new URLSearchParams(window.location.search).has('demo');
}

/** The text form of any failure value: the native side fails with a bare text. */
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

async function answer(command: string, args: object): Promise<unknown> {
  const bridge = window.__DAYWEAVER__;
  if (bridge) return bridge.invoke(command, args as Record<string, unknown>);
  const { previewBackend } = await import('./preview/backend');
  return previewBackend().answer(command as CommandName, args as never);
}

export function call<C extends NoArgCommand>(command: C, args?: ArgsOf<C>): Promise<ResultOf<C>>;
export function call<C extends CommandName>(command: C, args: ArgsOf<C>): Promise<ResultOf<C>>;
export async function call<C extends CommandName>(command: C, args: object = {}): Promise<ResultOf<C>> {
  if (!isDesktop() && !isPreview()) throw new CommandError(DESKTOP_ONLY);
  try {
    return (await answer(command, args)) as ResultOf<C>;
  } catch (error) {
    throw new CommandError(errorText(error));
  }
}

const nothing = () => {};

/** Subscribes to a native event; outside the desktop shell there is nothing to hear. */
export async function listen(event: string, callback: () => void): Promise<() => void> {
  const bridge = window.__DAYWEAVER__;
  if (!bridge) return nothing;
  const stop = await bridge.listen(event, () => callback());
  return typeof stop === 'function' ? (stop as () => void) : nothing;
}

/** A shell function (dialogs, updater, process, app info): only the desktop shell has them. */
export async function callShell<F extends ShellFunctionName>(
  name: F,
  args: ShellFunctions[F]['args'] = {} as ShellFunctions[F]['args'],
): Promise<ShellFunctions[F]['result']> {
  const bridge = window.__DAYWEAVER__;
  if (!bridge) throw new CommandError(DESKTOP_ONLY);
  try {
    return (await bridge.invoke(name, args as Record<string, unknown>)) as ShellFunctions[F]['result'];
  } catch (error) {
    throw new CommandError(errorText(error));
  }
}
