"""What an AI client changed, seen and taken back in the real app: a client that calls itself
research-bot makes three changes through the MCP server beside the window; the History panel on
the Notes page shows them under its name, and "Undo these changes" puts the plan back as it was."""

import json
import os
import sqlite3
import subprocess

from harness import APP, poll_until

TABLES = ("tasks", "task_comments", "task_files", "quick_notes", "time_entries")


def plan_rows(db_path):
    with sqlite3.connect(f"file:{db_path}?mode=ro", uri=True) as db:
        return {table: db.execute(f"SELECT * FROM {table} ORDER BY rowid").fetchall() for table in TABLES}


def mcp_calls(env, calls):
    """Runs one MCP session of research-bot making `calls` (tool name, arguments); answers the
    results in order."""
    lines = [{"jsonrpc": "2.0", "id": 0, "method": "initialize",
              "params": {"protocolVersion": "2025-06-18", "capabilities": {},
                         "clientInfo": {"name": "research-bot", "version": "1.0"}}},
             {"jsonrpc": "2.0", "method": "notifications/initialized"}]
    for number, (name, arguments) in enumerate(calls, 1):
        lines.append({"jsonrpc": "2.0", "id": number, "method": "tools/call",
                      "params": {"name": name, "arguments": arguments}})
    done = subprocess.run([APP, "--mcp"], input="".join(json.dumps(line) + "\n" for line in lines),
                          capture_output=True, text=True, env=env, timeout=30, check=True)
    replies = {reply["id"]: reply for reply in map(json.loads, done.stdout.splitlines())}
    return [replies[number]["result"] for number in range(1, len(calls) + 1)]


def test_an_ai_clients_changes_are_undone_together_from_history(app, _):
    assert app.wait_until("document.querySelector(\"nav[aria-label='Pages']\") !== null")
    status, task = app.invoke("plan_create_task", {"title": "Call the printer"})
    assert status == "ok", task
    before = plan_rows(app.db_path)

    env = dict(os.environ, HOME=app.home, XDG_DATA_HOME=app.data_home)
    results = mcp_calls(env, [("create_task", {"title": "Read the paper"}),
                              ("update_task", {"id": task["id"], "priority": "urgent", "title": "Call the printers"}),
                              ("add_task_update", {"id": task["id"], "body": "Left a message"})])
    assert not any(result.get("isError") for result in results), results
    assert plan_rows(app.db_path) != before

    app.click("//nav//button[contains(normalize-space(), 'Notes')]")
    group = "research-bot \u00b7 3 changes"
    assert app.wait_for_text(group), "the History panel shows no group of research-bot's changes"
    app.click(f"//*[contains(normalize-space(), '{group}')]/ancestor-or-self::*"
              "[.//button[normalize-space()='Undo these changes']][1]"
              "//button[normalize-space()='Undo these changes']")
    poll_until(lambda: plan_rows(app.db_path) == before, 10,
               lambda: f"the plan is not as before: {plan_rows(app.db_path)} != {before}")
    # The window's own change stands.
    assert [row[1] for row in plan_rows(app.db_path)["tasks"]] == ["Call the printer"]
