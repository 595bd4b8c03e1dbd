"""The Reports page in the desktop app: a week's report saved through the native save dialog,
and how quickly a large month draws."""

import datetime
import os
import statistics
import sqlite3
import tempfile
import time

from x11_input import Keyboard


def show_reports(app):
    app.wait_until("document.querySelector('nav[aria-label=\"Pages\"]') !== null")
    app.run_async("[...document.querySelectorAll('nav[aria-label=\"Pages\"] button')]"
                  ".find(b => b.textContent.trim() === 'Reports').click();")
    app.wait_until("document.querySelector('.dwv-figure') !== null")


def test_save_a_week_report_to_a_file(app, _):
    status, task = app.invoke("plan_create_task", {"title": "Write the board memo", "bucket": "today", "project": "Work"})
    assert status == "ok", task
    assert app.invoke("plan_update_task", {"id": task["id"], "patch": {"status": "done"}})[0] == "ok"
    now = int(time.time())
    with sqlite3.connect(app.db_path) as db:
        db.execute("INSERT INTO time_entries (task_id, started_at, ended_at) VALUES (?, ?, ?)", (task["id"], now - 5400, now))
    show_reports(app)
    label = app.run_async("return document.querySelector('.dwv-reports__label').textContent;")
    folder = tempfile.mkdtemp(prefix="dayweaver-report-")
    keyboard = Keyboard()
    try:
        app.run_async("[...document.querySelectorAll('button')].find(b => b.textContent === 'Save as file').click();")
        keyboard.focus_window("Save File")
        # The name field holds the suggested name; put the folder in front of it, so that the
        # file's name shows the name the page suggested.
        time.sleep(0.3)
        keyboard.key("Home")
        keyboard.type(folder + "/")
        keyboard.key("Return")
        assert app.wait_for_text("Report saved")
        monday = datetime.date.today() - datetime.timedelta(days=datetime.date.today().weekday())
        path = os.path.join(folder, f"Report {monday.isoformat()}.md")
        assert app.wait_for_text(path)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        assert text == "\n".join([
            f"# Week of {label}", "",
            "**Done:** 1 · **Time tracked:** 1h 30m · **Added:** 1", "",
            "## Time by project", "", "- Work: 1h 30m", "",
            "## Done", "", "### Work", "", "- Write the board memo (1h 30m)", "",
        ]), text
    finally:
        keyboard.close()
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
        os.rmdir(folder)


def test_reports_month_over_10000_tasks_and_100000_entries_draw_time(app, _):
    """Prints how long the month takes to appear after choosing it (no time is asserted)."""
    today = datetime.date.today()
    first = datetime.datetime(today.year, today.month, 1)
    start = int(first.timestamp())
    now = int(time.time())
    span = max(now - start, 3600)
    with sqlite3.connect(app.db_path) as db:
        db.executemany(
            "INSERT INTO tasks (title, status, bucket, project, created_at, updated_at, completed_at, due_at)"
            " VALUES (?, ?, 'backlog', ?, ?, ?, ?, ?)",
            [(f"Task {i}", "done" if i % 10 == 0 else "todo", f"Project {i % 12}" if i % 7 else "",
              start + (i * 37) % span, now, start + (i * 53) % span if i % 10 == 0 else None,
              start + (i * 71) % span if i % 25 == 0 else None) for i in range(10_000)])
        db.executemany("INSERT INTO time_entries (task_id, started_at, ended_at) VALUES (?, ?, ?)",
                       [(1 + i % 10_000, start + (i * 13) % span, start + (i * 13) % span + 300 + i % 1800) for i in range(100_000)])
    show_reports(app)
    timings = []
    for _ in range(5):
        timings.append(app.run_async(
            "const pick = (name) => [...document.querySelectorAll('[role=radio]')].find(b => b.textContent === name);"
            "pick('Week').click();"
            "while (!document.querySelector('.dwv-chart--week, .dwv-reports__quiet')) await new Promise(r => requestAnimationFrame(r));"
            "const start = performance.now();"
            "pick('Month').click();"
            "while (!document.querySelector('.dwv-chart--month')) await new Promise(r => requestAnimationFrame(r));"
            "return performance.now() - start;", timeout=60))
    report = app.run_async(
        "const t0 = performance.now();"
        "const r = await window.__DAYWEAVER__.invoke('plan_report', args[0]);"
        "return [performance.now() - t0, r.spans.length, r.done.length, r.overdue.length];",
        {"from": start, "to": int(datetime.datetime(today.year + (today.month == 12), today.month % 12 + 1, 1).timestamp())})
    print(f"  Reports month over 10,000 tasks and 100,000 entries, from choosing Month to the chart drawn:"
          f" median {statistics.median(timings):.0f} ms (all {', '.join(f'{t:.0f}' for t in timings)});"
          f" plan_report alone {report[0]:.0f} ms for {report[1]} spans, {report[2]} done, {report[3]} overdue", flush=True)
