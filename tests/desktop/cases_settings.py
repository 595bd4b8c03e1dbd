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
    """Starts the MCP server as a client would; answers the names of its tools and the titles of
    the tasks it lists."""
    messages = [
        {"jsonrpc": "2.0", "id": 1, "method": "initialize",
         "params": {"protocolVersion": "2025-06-18", "capabilities": {}, "clientInfo": {"name": "e2e", "version": "1"}}},
        {"jsonrpc": "2.0", "method": "notifications/initialized"},
        {"jsonrpc": "2.0", "id": 2, "method": "tools/list"},
        {"jsonrpc": "2.0", "id": 3, "method": "tools/call", "params": {"name": "list_tasks", "arguments": {}}},
    ]
    done = subprocess.run(argv, input="".join(json.dumps(m) + "\n" for m in messages), capture_output=True,
                          text=True, timeout=20, env=env)
    answers = {a["id"]: a for a in map(json.loads, done.stdout.splitlines()) if "id" in a}
    assert answers[1]["result"]["serverInfo"]["name"], answers
    listed = answers[3]["result"]["structuredContent"]["tasks"]
    return [tool["name"] for tool in answers[2]["result"]["tools"]], sorted(task["title"] for task in listed)


def test_the_copied_mcp_command_starts_a_working_server(app, _):
    assert app.wait_until("document.querySelector(\"nav[aria-label='Pages']\") !== null")
    app.click("//nav//button[contains(normalize-space(), 'Settings')]")
    assert app.wait_until("document.querySelector(\"[role=group][aria-label='Claude Code']\") !== null")

    command = copy_entry(app, "Claude Code")
    words = shlex.split(command)
    assert words[:7] == ["claude", "mcp", "add", "-s", "user", "dayweaver", "--"], command
    argv = words[7:]
    # The window runs with its own XDG_DATA_HOME, which a client does not pass on: the command
    # names the data folder.
    folder = os.path.join(app.data_home, "com.harrowly.dayweaver")
    assert argv[1:] == ["--mcp", "--data-dir", folder] and os.path.isabs(argv[0]), command

    config = json.loads(copy_entry(app, "Claude Desktop and other apps (JSON)"))
    server = config["mcpServers"]["dayweaver"]
    assert [server["command"], *server["args"]] == argv, (server, argv)

    # The same plan as the window's, with only what a client's stdio transport hands on.
    env = {name: os.environ[name] for name in ("PATH", "LOGNAME", "SHELL", "TERM", "USER") if name in os.environ}
    env["HOME"] = app.home
    assert app.invoke("plan_create_task", {"title": "Seen by the client"})[0] == "ok"
    tools, titles = list_tools(argv, env)
    assert len(tools) == 11 and "list_tasks" in tools, tools
    status, window_tasks = app.invoke("plan_list_tasks", {})
    assert status == "ok" and "Seen by the client" in titles and titles == sorted(task["title"] for task in window_tasks), titles
