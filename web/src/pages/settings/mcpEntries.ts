// What an outside AI client needs to start this app as its MCP server, in the forms the common
// clients take: a command line for the two coding agents and a JSON entry for the rest.

export interface McpEntry {
  label: string;
  text: string;
}

/** The path as one shell word: quoted when it holds white space. */
function shellWord(path: string): string {
  return /\s/.test(path) ? `"${path}"` : path;
}

export function mcpEntries(path: string): McpEntry[] {
  const config = { mcpServers: { dayweaver: { command: path, args: ['--mcp'] } } };
  return [
    { label: 'Claude Code', text: `claude mcp add dayweaver -- ${shellWord(path)} --mcp` },
    { label: 'Codex', text: `codex mcp add dayweaver -- ${shellWord(path)} --mcp` },
    { label: 'Claude Desktop and other apps (JSON)', text: JSON.stringify(config, null, 2) },
  ];
}
