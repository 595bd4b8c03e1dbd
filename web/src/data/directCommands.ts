// Commands the pages call without the plan service, each with its own answer outside the shell.
import { DEFAULT_MCP_PATH } from '../product';
import { call, isDesktop, isPreview } from './bridge';

export const openFile = (path: string) => call('open_file', { path });

export const revealFile = (path: string) => call('reveal_file', { path });

/** The running executable's path, which outside AI clients start with "--mcp". */
export async function mcpCommand(): Promise<string> {
  if (!isDesktop() && !isPreview()) return DEFAULT_MCP_PATH;
  return call('mcp_command');
}

export async function updatesEnabled(): Promise<boolean> {
  if (!isDesktop()) return false;
  try {
    return (await call('updates_enabled')) === true;
  } catch {
    return false;
  }
}
