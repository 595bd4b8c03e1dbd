// What an outside AI client needs to start this app as its MCP server, in the forms the common
// clients take: a command line for the two coding agents (for the user, not one project: a
// planner is the same in every folder) and a JSON entry for the rest.
import type { McpServerCommand } from '../../data/commands';

export interface McpEntry {
  label: string;
  text: string;
}

/** A word as one shell word: quoted when it holds white space. */
function shellWord(word: string): string {
  return /\s/.test(word) ? `"${word}"` : word;
}

export function mcpEntries(server: McpServerCommand): McpEntry[] {
  const config = { mcpServers: { dayweaver: { command: server.command, args: server.args } } };
  const line = [server.command, ...server.args].map(shellWord).join(' ');
  return [
    { label: 'Claude Code', text: `claude mcp add -s user dayweaver -- ${line}` },
    { label: 'Codex', text: `codex mcp add dayweaver -- ${line}` },
    { label: 'Claude Desktop and other apps (JSON)', text: JSON.stringify(config, null, 2) },
  ];
}
