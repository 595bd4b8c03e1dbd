#!/usr/bin/python3
"""The command line as a terminal and a script see it: the built executable run against a plan in
a temporary home. Each command's text and --json answer (the latter the very text the MCP tools
give for the same records), exit statuses for refused requests and wrong usage, colour only on a
terminal without NO_COLOR, a damaged and a locked plan, and nothing left in the temporary folder.

Usage: command_line_test.py path/to/dayweaver
"""
import csv
import datetime
import io
import json
import os
import pty
import re
import select
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import zoneinfo

BIN = sys.argv[1]
ROOT = tempfile.mkdtemp(prefix="dayweaver-cli-")
TMP = os.path.join(ROOT, "tmp")
os.mkdir(TMP)
ENV = {
    "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
    "HOME": ROOT,
    "XDG_DATA_HOME": os.path.join(ROOT, "data"),
    "TMPDIR": TMP,
    "TZ": "Europe/Berlin",
    "LC_ALL": "C.UTF-8",
}
PLAN = os.path.join(ROOT, "data", "com.harrowly.dayweaver", "dayweaver.sqlite")
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


def run(*args, env=None):
    done = subprocess.run([BIN, *args], capture_output=True, text=True, env={**ENV, **(env or {})}, timeout=60)
    return done.returncode, done.stdout, done.stderr


def run_on_terminal(*args, env=None):
    """Runs with standard output on a pseudo-terminal; answers what it wrote there."""
    leader, follower = pty.openpty()
    process = subprocess.Popen([BIN, *args], stdout=follower, stderr=subprocess.DEVNULL, env={**ENV, **(env or {})})
    os.close(follower)
    out = b""
    while True:
        ready, _, _ = select.select([leader], [], [], 10)
        if not ready:
            break
        try:
            chunk = os.read(leader, 4096)
        except OSError:  # the terminal's other end closed
            break
        if not chunk:
            break
        out += chunk
    process.wait(timeout=10)
    os.close(leader)
    return out.decode()


class Mcp:
    """One MCP server on the same plan, asked for the tools' answers."""

    def __init__(self):
        self.process = subprocess.Popen([BIN, "--mcp"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=ENV)
        self.next_id = 1
        self.request("initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
                                    "clientInfo": {"name": "cli-test", "version": "1"}})

    def request(self, method, params):
        self.process.stdin.write(json.dumps({"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params}) + "\n")
        self.process.stdin.flush()
        self.next_id += 1
        return json.loads(self.process.stdout.readline())

    def tool(self, name, arguments):
        """The tool's answer as the server wrote it: the text of its structured content."""
        self.process.stdin.write(json.dumps({"jsonrpc": "2.0", "id": self.next_id, "method": "tools/call",
                                             "params": {"name": name, "arguments": arguments}}) + "\n")
        self.process.stdin.flush()
        self.next_id += 1
        line = self.process.stdout.readline().rstrip("\n")
        key = '"structuredContent":'
        assert key in line and line.endswith("}}"), line
        return line[line.rindex(key) + len(key):-2]

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)


def day_text(date):
    return date.strftime("%m/%d/%y")  # the C locale's date


try:
    os.environ["TZ"] = ENV["TZ"]
    time.tzset()
    today = datetime.date.today()
    yesterday = today - datetime.timedelta(days=1)

    # ---- Words about the program ----
    code, out, err = run("--version")
    check(code == 0 and re.fullmatch(r"dayweaver \d+\.\d+\.\d+\n", out), f"--version: {code} {out!r} {err!r}")
    code, out, _ = run("--help")
    check(code == 0 and all(word in out for word in ("add", "today", "list", "show", "done", "start", "stop", "note", "report")),
          f"--help: {code} {out!r}")
    for command in ("add", "today", "list", "show", "done", "start", "stop", "note", "report"):
        code, out, _ = run(command, "--help")
        check(code == 0 and "--json" in out, f"{command} --help: {code} {out!r}")

    # ---- Writes and reads, as text ----
    cases = [
        (["add", "Buy", "milk", "--project", "Home", "--due", "2030-01-15"], 0,
         "Added #1 \u201cBuy milk\u201d: Today \u00b7 Home \u00b7 due 01/15/30\n"),
        (["add", "Write the report", "--week", "--remind", "2030-01-14 9:30am"], 0,
         "Added #2 \u201cWrite the report\u201d: This week \u00b7 reminder 01/14/30 09:30\n"),
        (["add", "Call the bank", "--backlog", "--due", yesterday.isoformat()], 0,
         f"Added #3 \u201cCall the bank\u201d: Backlog \u00b7 due {day_text(yesterday)}\n"),
        (["start", "1"], 0, None),
        (["today"], 0,
         f"{today.strftime('%A')}, {day_text(today)}\n"
         "    1  Buy milk  running \u00b7 Home \u00b7 due 01/15/30\n"
         f"    3  Call the bank  overdue, due {day_text(yesterday)}\n"),
        (["start", "1"], 1, None),
        # The run lasts as long as the three runs of the program since the start: a second or
        # more on a slow (sanitized) build.
        (["stop"], 0, ("Stopped the timer of \u201cBuy milk\u201d (0m tracked)\n",
                       "Stopped the timer of \u201cBuy milk\u201d (<1m tracked)\n")),
        (["stop"], 1, None),
        (["stop", "2"], 1, None),
        (["list", "--bucket", "this_week"], 0, "    2  Write the report  This week\n"),
        (["list", "--project", "HOME"], 0, ("    1  Buy milk  Today \u00b7 Home \u00b7 due 01/15/30\n",
                                            "    1  Buy milk  Today \u00b7 Home \u00b7 due 01/15/30 \u00b7 <1m\n")),
        (["done", "2", "99"], 1, "Done \u201cWrite the report\u201d\n"),
        (["note", "  a", "passing thought  "], 0, "Noted.\n"),
    ]
    for args, status, text in cases:
        code, out, err = run(*args)
        check(code == status, f"{args}: exit {code}, not {status} ({err!r})")
        if text is not None:
            check(out in (text if isinstance(text, tuple) else (text,)), f"{args}: {out!r}, not {text!r}")
        check((err == "") == (status == 0), f"{args}: standard error {err!r}")
    _, _, err = run("done", "2", "99")
    check(err == "dayweaver: #99: Query returned no rows\n", f"done of a missing id: {err!r}")
    _, _, err = run("start", "1")
    check(err == "", f"a stopped timer starts again: {err!r}")
    _, _, err = run("start", "1")
    check(err == "dayweaver: The timer of \u201cBuy milk\u201d is already running.\n", f"start twice: {err!r}")

    code, out, _ = run("show", "1")
    check(code == 0 and out.startswith("Buy milk\n") and re.search(r"Status +To do, timer running since \d\d:\d\d\n", out)
          and "  Due        01/15/30\n" in out, f"show: {out!r}")
    code, out, _ = run("report", "week", "--markdown")
    check(code == 0 and out.startswith("# Week of ") and "## Done\n\n### No project\n\n- Write the report\n" in out,
          f"report --markdown: {out!r}")
    code, out, _ = run("report", "month", "--previous", "1")
    check(code == 0 and out.startswith("Month of ") and "Done 0 \u00b7 Time tracked 0m \u00b7 Added 0\n" in out,
          f"report of last month: {out!r}")

    # The week's time entries as CSV, read back by a real CSV reader: titles with commas, quotes
    # and line breaks whole, and a cell a spreadsheet would run as a formula kept as text. On a
    # plan of its own, so the ids and lists below stay as they are.
    elsewhere = {"XDG_DATA_HOME": os.path.join(ROOT, "csv-data")}
    week_start = datetime.datetime.fromisoformat(json.loads(run("report", "week", "--json", env=elsewhere)[1])["from_date"])
    start = int(week_start.replace(hour=0, minute=30, tzinfo=zoneinfo.ZoneInfo("Europe/Berlin")).timestamp())
    plan = sqlite3.connect(os.path.join(ROOT, "csv-data", "com.harrowly.dayweaver", "dayweaver.sqlite"))
    with plan:
        odd = plan.execute("INSERT INTO tasks (title, project, created_at, updated_at) VALUES (?, ?, ?, ?)",
                           ('Tiles, "grout"\nand sealant', "=1+2", start, start)).lastrowid
        plan.execute("INSERT INTO time_entries (task_id, started_at, ended_at) VALUES (?, ?, ?)", (odd, start, start + 1500))
    plan.close()
    code, out, _ = run("report", "week", "--csv", env=elsewhere)
    rows = list(csv.reader(io.StringIO(out, newline="")))
    check(code == 0 and rows == [["date", "start", "end", "minutes", "task", "project", "status"],
                                 [week_start.date().isoformat(), "00:30", "00:55", "25", 'Tiles, "grout"\nand sealant', "'=1+2", "todo"]],
          f"report week --csv: {out!r}")

    # ---- --json: the MCP tools' own answers ----
    mcp = Mcp()
    try:
        for args, tool, arguments in [
            (["show", "1", "--json"], "get_task", {"id": 1}),
            (["list", "--json"], "list_tasks", {}),
            (["list", "--status", "done", "--done-days", "1", "--json"], "list_tasks", {"status": "done", "include_done_days": 1}),
        ]:
            code, out, _ = run(*args)
            check(code == 0 and out == mcp.tool(tool, arguments) + "\n", f"{args}: {out!r}")
        code, out, _ = run("report", "week", "--json")
        week = json.loads(out)
        first = datetime.date.fromisoformat(week["from_date"])
        check(first.weekday() == 0 and datetime.date.fromisoformat(week["to_date"]) == first + datetime.timedelta(days=6)
              and first <= today, f"report week --json: {week}")
        check(out == mcp.tool("time_report", {"from_date": week["from_date"], "to_date": week["to_date"]}) + "\n",
              f"report week --json: {out!r}")
        code, out, _ = run("today", "--json")
        listed = {t["id"]: t for t in json.loads(mcp.tool("list_tasks", {"include_done_days": 1}))["tasks"]}
        answer = json.loads(out)
        check(code == 0 and [t["id"] for t in answer["tasks"]] == [1, 3, 2] and answer["count"] == 3
              and answer["today"] == today.isoformat() and all(t == listed[t["id"]] for t in answer["tasks"]),
              f"today --json: {out!r}")
        code, out, _ = run("add", "Pay rent", "--next", "--json")
        check(code == 0 and out == mcp.tool("get_task", {"id": 4}).replace(',"files":[]', "").replace(',"updates":[]', "")
              .replace(',"notes":""', "") + "\n", f"add --json: {out!r}")
        code, out, _ = run("done", "4", "--json")
        check(code == 0 and json.loads(out)["status"] == "done", f"done --json: {out!r}")
        code, out, _ = run("stop", "--json")
        check(code == 0 and json.loads(out)["timer_running"] is False, f"stop --json: {out!r}")
        code, out, _ = run("note", " kept ", "--json")
        check(code == 0 and out == '{"added":"kept"}\n', f"note --json: {out!r}")
        check(sorted(n["body"] for n in json.loads(mcp.tool("list_notes", {}))["notes"]) == ["a passing thought", "kept"],
              "the notes are kept, trimmed")
    finally:
        mcp.close()

    # ---- Wrong usage and refusals ----
    for args, words in [
        (["tody"], "tody"),
        (["add"], "title"),
        (["show", "abc"], "abc"),
        (["show"], "id"),
        (["done"], "ids"),
        (["list", "--bucket", "soon"], 'Unknown bucket "soon".'),
        (["list", "--status", "finished"], 'Unknown status "finished".'),
        (["add", "x", "--due", "someday"], '"someday" isn\'t a date.'),
        (["add", "x", "--remind", "tomorrow"], '"tomorrow" isn\'t a date and time.'),
        (["add", "x", "--today", "--week"], "excludes"),
        (["report", "year"], "year"),
        (["report", "week", "--markdown", "--json"], "excludes"),
        (["report", "week", "--previous", "-1"], "previous"),
        (["today", "extra"], "extra"),
    ]:
        code, out, err = run(*args)
        check(code == 2 and out == "" and err.startswith("dayweaver: ") and words in err, f"{args}: {code} {out!r} {err!r}")
    code, out, err = run("show", "99")
    check(code == 1 and out == "" and err == "dayweaver: Query returned no rows\n", f"show 99: {code} {err!r}")
    code, _, err = run("note", "   ")
    check(code == 1 and err.startswith("dayweaver: "), f"a blank note: {code} {err!r}")
    with sqlite3.connect(PLAN) as db:
        check(db.execute("SELECT count(*) FROM tasks WHERE title = 'x'").fetchone() == (0,), "no task from wrong usage")
        # Each change is one journal entry from the command line: the add with its due date is one.
        entries = db.execute("SELECT source, summary FROM plan_journal ORDER BY id").fetchall()
        check(entries[0] == ("command line", "Added \u201cBuy milk\u201d"), f"the first change's entry: {entries[:1]}")
        check({source for source, _ in entries} == {"command line"}, f"journal sources: {entries}")
        check(sum(1 for _, summary in entries if "Buy milk" in summary and summary.startswith("Added")) == 1,
              f"an add with its fields is one entry: {entries}")

    # ---- Colour only on a terminal, and never with NO_COLOR ----
    check("\x1b[" in run_on_terminal("today"), "colour on a terminal")
    check("\x1b" not in run_on_terminal("today", env={"NO_COLOR": "1"}), "no colour with NO_COLOR")
    check("\x1b" not in run("today")[1], "no colour into a pipe")

    # ---- A damaged plan takes no writes; reads go on ----
    marker = PLAN + ".damaged"
    with open(marker, "w") as f:
        f.write("database disk image is malformed")
    code, out, err = run("add", "Refused")
    check(code == 1 and out == "" and "database disk image is malformed" in err, f"a write to a damaged plan: {code} {err!r}")
    code, out, _ = run("today")
    check(code == 0 and "Buy milk" in out, f"a read of a damaged plan: {code} {out!r}")
    os.remove(marker)

    # ---- Another writer holding the plan: refused once the wait is over ----
    holder = sqlite3.connect(PLAN, isolation_level=None)
    holder.execute("BEGIN IMMEDIATE")
    try:
        code, out, _ = run("today")
        check(code == 0 and "Buy milk" in out, "a read while another writer holds the plan")
        code, out, err = run("add", "Held")
        check(code == 1 and err == "dayweaver: database is locked\n", f"a write while the plan is held: {code} {err!r}")
    finally:
        holder.execute("ROLLBACK")
        holder.close()

    check(os.listdir(TMP) == [], f"left in the temporary folder: {os.listdir(TMP)}")
finally:
    shutil.rmtree(ROOT, ignore_errors=True)

if failures:
    print(f"{len(failures)} failed", file=sys.stderr)
    sys.exit(1)
print("command line: all passed")
