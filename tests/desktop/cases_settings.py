"""The Settings page in the real app: what its MCP card copies starts a working MCP server."""

import json
import os
import shlex
import subprocess

from harness import App


def clipboard_text():
    """The text on the X clipboard, read the way any other program on the desktop reads it."""
    script = ("import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk, Gdk;"
              "print(Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text() or '', end='')")
    return subprocess.run(["/usr/bin/python3", "-c", script], capture_output=True, text=True, timeout=20, check=True).stdout


def copy_entry(app, label):
    before = app.run_async("return document.querySelectorAll('.dwv-toast').length;")
    app.click(f"//*[@role='group'][@aria-label=\"{label}\"]//button[normalize-space()='Copy']")
    assert app.wait_until(f"document.querySelectorAll('.dwv-toast').length > {before}")
    toasts = app.run_async("return [...document.querySelectorAll('.dwv-toast__title')].map(t => t.textContent);")
    assert toasts[-1] == "Copied", toasts
    return clipboard_text()


def list_tools(argv, env):
    """Starts the MCP server as a client would and answers the names of its tools."""
    messages = [
        {"jsonrpc": "2.0", "id": 1, "method": "initialize",
         "params": {"protocolVersion": "2025-06-18", "capabilities": {}, "clientInfo": {"name": "e2e", "version": "1"}}},
        {"jsonrpc": "2.0", "method": "notifications/initialized"},
        {"jsonrpc": "2.0", "id": 2, "method": "tools/list"},
    ]
    done = subprocess.run(argv, input="".join(json.dumps(m) + "\n" for m in messages), capture_output=True,
                          text=True, timeout=20, env=env)
    answers = {a["id"]: a for a in map(json.loads, done.stdout.splitlines()) if "id" in a}
    assert answers[1]["result"]["serverInfo"]["name"], answers
    return [tool["name"] for tool in answers[2]["result"]["tools"]]


def test_the_copied_mcp_command_starts_a_working_server(app, _):
    assert app.wait_until("document.querySelector(\"nav[aria-label='Pages']\") !== null")
    app.click("//nav//button[contains(normalize-space(), 'Settings')]")
    assert app.wait_until("document.querySelector(\"[role=group][aria-label='Claude Code']\") !== null")

    command = copy_entry(app, "Claude Code")
    words = shlex.split(command)
    assert words[:5] == ["claude", "mcp", "add", "dayweaver", "--"], command
    argv = words[5:]
    assert argv[1:] == ["--mcp"] and os.path.isabs(argv[0]), command

    config = json.loads(copy_entry(app, "Claude Desktop and other apps (JSON)"))
    server = config["mcpServers"]["dayweaver"]
    assert [server["command"], *server["args"]] == argv, (server, argv)

    # The same plan as the window's: the same home and data folders.
    env = dict(os.environ, HOME=app.home, XDG_DATA_HOME=app.data_home)
    tools = list_tools(argv, env)
    assert len(tools) == 11 and "list_tasks" in tools, tools
