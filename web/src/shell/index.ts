// Desktop facilities beside the commands. Each module is fetched the first time it is needed, so
// the start-up script stays small.
import { callShell } from '../data/bridge';

export const dialogs = () => import('./dialog');
export const updater = () => import('./updater');
export const processControl = () => import('./process');

/** The application's version text, e.g. "0.2.1". */
export const appVersion = () => callShell('app_version');
