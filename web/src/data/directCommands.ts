// Commands the pages call without the plan service, each with its own answer outside the shell.
import { DEFAULT_MCP_PATH } from '../product';
import { call, isDesktop, isPreview } from './bridge';
import type { McpServerCommand } from './commands';

export const openFile = (path: string) => call('open_file', { path });

export const revealFile = (path: string) => call('reveal_file', { path });

/** The command outside AI clients start: the running executable with "--mcp" (and the data folder when not the usual one). */
export async function mcpCommand(): Promise<McpServerCommand> {
  if (!isDesktop() && !isPreview()) return { command: DEFAULT_MCP_PATH, args: ['--mcp'] };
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
