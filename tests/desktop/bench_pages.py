"""Drawing figures of the Notes and Reports pages in the desktop app, for bench.py.

The plan is a year of use, as the native report benchmark has it: 10,000 tasks added evenly over
the year (70% done within ten days, 40% with a due time within two weeks, one in ten with a file and
a comment), 100,000 time entries of 5 to 120 minutes on tasks that existed then, 200 open quick notes
and 80 activity lines (the newest 60 shown, some naming tasks still in the list). The app is started
once to create its database, filled, and started again on it, so its task list holds the whole plan
as a user's would.

Each figure is the time from the click that chooses the page or period to the first frame after its
content is in the page (performance.now() in the page), with the CPU time the app's processes (UI,
web and network) spent meanwhile, read from /proc. On a loaded machine the wall time waits for the
CPU; the CPU time does not.
"""

import os
import random
import shutil
import sqlite3
import statistics
import tempfile
import time

import harness

RUNS = 7
YEAR = 365 * 86_400


def fill(path, now):
    rng = random.Random(7)
    year_ago = now - YEAR
    tasks, files, comments, entries = [], [], [], []
    for i in range(10_000):
        created = year_ago + YEAR * i // 10_000
        done = rng.randrange(10) < 7
        completed = min(now, created + rng.randrange(10 * 86_400)) if done else None
        due = created + rng.randrange(14 * 86_400) if rng.randrange(10) < 4 else None
        bucket = "today" if not done and i >= 9_990 else "backlog"
        tasks.append((f"Task number {i}", "done" if done else "todo", bucket, f"Project {i % 12}", i, created, created,
                      completed, due))
        if i % 10 == 0:
            files.append((i + 1, f"/home/me/documents/{i}.pdf", created))
            comments.append((i + 1, created + 60))
    for _ in range(100_000):
        start = year_ago + rng.randrange(YEAR - 7200)
        task_before = max(1, (start - year_ago) * 10_000 // YEAR)
        entries.append((rng.randint(1, task_before), start, start + rng.randint(5, 120) * 60))
    with sqlite3.connect(path) as db:
        db.executemany("INSERT INTO tasks (title, status, bucket, project, sort_order, created_at, updated_at, completed_at,"
                       " due_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)", tasks)
        db.executemany("INSERT INTO task_files (task_id, path, name, added_at) VALUES (?, ?, 'notes.pdf', ?)", files)
        db.executemany("INSERT INTO task_comments (task_id, body, created_at) VALUES (?, 'Halfway there', ?)", comments)
        db.executemany("INSERT INTO time_entries (task_id, started_at, ended_at) VALUES (?, ?, ?)", entries)
        db.executemany("INSERT INTO quick_notes (body, created_at) VALUES (?, ?)",
                       [(f"Note {i}: follow up on the quarterly numbers with the team", now - i * 600) for i in range(200)])
        db.executemany("INSERT INTO plan_activity (at, task_id, summary) VALUES (?, ?, ?)",
                       [(now - i * 300, 9_999 - i if i % 3 == 0 else None, f"Added “Task number {9_999 - i}”")
                        for i in range(80)])


def app_processes(app):
    """The app's processes: everything the WebDriver started, without the driver itself."""
    return harness.descendants(app.driver.pid)


def cpu_ms(pids):
    """CPU time so far of every thread of `pids`, in ms (scheduler statistics, nanoseconds)."""
    total = 0
    for pid in pids:
        try:
            threads = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for tid in threads:
            try:
                with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                    total += int(f.read().split()[0])
            except OSError:
                pass
    return total / 1e6


def nav(label):
    """A page's sidebar button, in the page's script."""
    return ("[...document.querySelectorAll('nav[aria-label=\"Pages\"] button')]"
            f".find(b => b.textContent.replace(/\\d+$/, '').trim() === '{label}')")


def period(name):
    """The Week or Month switch, in the page's script."""
    return f"[...document.querySelectorAll('[role=radio]')].find(b => b.textContent === '{name}')"

# Clicks, waits until `done` holds after a mutation, then for the next frame; answers the ms taken.
TIMED = ("const start = performance.now();"
         "const drawn = new Promise(resolve => { const check = () => { if (DONE) { observer.disconnect(); resolve(); } };"
         "  const observer = new MutationObserver(check); observer.observe(document.body, {subtree: true, childList: true, characterData: true}); });"
         "CLICK;"
         "await drawn; await new Promise(r => requestAnimationFrame(r));"
         "return performance.now() - start;")


def timed(app, click, done, settle):
    """One timed click: (wall ms in the page, CPU ms of the app's processes)."""
    app.run_async(settle, timeout=120)
    time.sleep(0.3)
    pids = app_processes(app)
    before = cpu_ms(pids)
    wall = app.run_async(TIMED.replace("DONE", done).replace("CLICK", click), timeout=120)
    return wall, cpu_ms(pids) - before


def measure():
    """Answers {figure name: (wall times, CPU times, reference ms, note)}."""
    home = tempfile.mkdtemp(prefix="dayweaver-bench-pages-")
    try:
        first = harness.App(home=home)
        first.close()
        fill(os.path.join(home, "data", harness.DATA_FOLDER, "dayweaver.sqlite"), int(time.time()))
        app = harness.App(home=home)
        try:
            return figures(app)
        finally:
            app.close()
    finally:
        shutil.rmtree(home, ignore_errors=True)


def figures(app):
    app.wait_until("document.querySelector('nav[aria-label=\"Pages\"]') !== null", timeout=60)
    results = {}

    # The notes list draws those near the view; the activity panel draws its 60 lines whole.
    notes_done = ("document.querySelector('.dwv-notes__list .dwv-notes__note')"
                  " && document.querySelectorAll('.dwv-notes__entry').length === 60")
    away = (nav("Settings") + ".click();"
            "while (document.querySelector('.dwv-notes') || !document.querySelector('.dwv-settings'))"
            "  await new Promise(r => requestAnimationFrame(r));")
    runs = [timed(app, nav("Notes") + ".click()", notes_done, away) for _ in range(RUNS + 1)][1:]
    drawn = app.run_async("return [document.querySelectorAll('.dwv-notes__note').length, document.querySelectorAll('*').length];")
    lists = statistics.median(app.run_async(
        "const times = []; for (let i = 0; i < 9; i++) { const t = performance.now();"
        "await Promise.all([window.__DAYWEAVER__.invoke('plan_list_notes', {}), window.__DAYWEAVER__.invoke('plan_activity', {limit: 60})]);"
        "times.push(performance.now() - t); } return times;"))
    results["Notes page, 200 notes and 60 activity lines"] = (
        [w for w, _ in runs], [c for _, c in runs], lists,
        f"its two lists over the bridge ({drawn[0]} notes drawn, {drawn[1]} elements); that")

    app.run_async(nav("Reports") + ".click();")
    app.wait_until("document.querySelector('.dwv-figure') !== null", timeout=120)
    month_done = ("!document.querySelector('.dwv-reports__loading') && (document.querySelector('.dwv-chart--month')"
                  " || document.querySelector('.dwv-reports__quiet')?.textContent.includes('month'))")
    to_week = (period("Week") + ".click();"
               "while (!document.querySelector('.dwv-chart--week, .dwv-reports__quiet')) await new Promise(r => requestAnimationFrame(r));")
    runs = [timed(app, period("Month") + ".click()", month_done, to_week) for _ in range(RUNS + 1)][1:]
    shown = app.run_async("return [document.querySelectorAll('.dwv-reports__task').length, document.querySelectorAll('*').length];")
    report = statistics.median(app.run_async(
        "const now = new Date(); const from = new Date(now.getFullYear(), now.getMonth(), 1).getTime() / 1000;"
        "const to = new Date(now.getFullYear(), now.getMonth() + 1, 1).getTime() / 1000;"
        "const times = []; for (let i = 0; i < 5; i++) { const t = performance.now();"
        "await window.__DAYWEAVER__.invoke('plan_report', {from, to}); times.push(performance.now() - t); } return times;",
        timeout=120))
    results["Reports page, this month of a year's plan"] = (
        [w for w, _ in runs], [c for _, c in runs], report,
        f"({shown[0]} tasks drawn, {shown[1]} elements); plan_report over the bridge")
    return results
