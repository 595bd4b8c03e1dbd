// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { mcpEntries } from './mcpEntries';

describe('the MCP entries', () => {
  it.each([
    ['a plain path', '/usr/bin/dayweaver', '/usr/bin/dayweaver', '"/usr/bin/dayweaver"'],
    ['a path with a space', '/opt/Day Weaver/dayweaver', '"/opt/Day Weaver/dayweaver"', '"/opt/Day Weaver/dayweaver"'],
    ['a path with a tab', '/opt/a\tb/dayweaver', '"/opt/a\tb/dayweaver"', '"/opt/a\\tb/dayweaver"'],
    ['quotes and backslashes', '/opt/say "hi"\\x/dayweaver', '"/opt/say "hi"\\x/dayweaver"', '"/opt/say \\"hi\\"\\\\x/dayweaver"'],
  ])('%s', (_, path, word, json) => {
    const [claude, codex, config] = mcpEntries({ command: path, args: ['--mcp'] });
    expect(claude).toEqual({ label: 'Claude Code', text: `claude mcp add -s user dayweaver -- ${word} --mcp` });
    expect(codex).toEqual({ label: 'Codex', text: `codex mcp add dayweaver -- ${word} --mcp` });
    expect(config.label).toBe('Claude Desktop and other apps (JSON)');
    expect(config.text).toBe(
      ['{', '  "mcpServers": {', '    "dayweaver": {', `      "command": ${json},`, '      "args": [', '        "--mcp"', '      ]', '    }', '  }', '}'].join('\n'),
    );
    expect(JSON.parse(config.text).mcpServers.dayweaver.command).toBe(path);
  });

  it('names a data folder other than the usual one in every entry', () => {
    const server = { command: '/usr/bin/dayweaver', args: ['--mcp', '--data-dir', '/home/ana/My Plans/com.harrowly.dayweaver'] };
    const [claude, codex, config] = mcpEntries(server);
    const words = '/usr/bin/dayweaver --mcp --data-dir "/home/ana/My Plans/com.harrowly.dayweaver"';
    expect(claude.text).toBe(`claude mcp add -s user dayweaver -- ${words}`);
    expect(codex.text).toBe(`codex mcp add dayweaver -- ${words}`);
    expect(JSON.parse(config.text).mcpServers.dayweaver).toEqual(server);
  });
});
