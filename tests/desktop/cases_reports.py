"""The Reports page in the desktop app: a week's report, and its time entries as CSV, saved through
the native save dialog.
(How quickly a large month draws is measured by bench.py.)"""

import csv
import datetime
import os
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
        # The dialog has its name field focused and holding the suggested name by the time it is
        # shown, and so before it can take the focus; put the folder in front of the name, so that
        # the file's name shows the name the page suggested.
        keyboard.focus_window("Save File")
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



def test_save_the_week_entries_as_csv(app, _):
    title = 'Quote "A", revised'
    status, task = app.invoke("plan_create_task", {"title": title, "bucket": "today", "project": "=Work"})
    assert status == "ok", task
    now = int(time.time())
    with sqlite3.connect(app.db_path) as db:
        db.execute("INSERT INTO time_entries (task_id, started_at, ended_at) VALUES (?, ?, ?)", (task["id"], now - 5400, now))
    show_reports(app)
    folder = tempfile.mkdtemp(prefix="dayweaver-entries-")
    keyboard = Keyboard()
    try:
        app.run_async("[...document.querySelectorAll('button')].find(b => b.textContent === 'Save as CSV').click();")
        keyboard.focus_window("Save File")
        keyboard.key("Home")
        keyboard.type(folder + "/")
        keyboard.key("Return")
        assert app.wait_for_text("Time entries saved")
        monday = datetime.date.today() - datetime.timedelta(days=datetime.date.today().weekday())
        path = os.path.join(folder, f"Time entries {monday.isoformat()}.csv")
        assert app.wait_for_text(path)
        with open(path, encoding="utf-8", newline="") as f:
            rows = list(csv.reader(f))
        start = datetime.datetime.fromtimestamp(now - 5400)
        assert rows == [
            ["date", "start", "end", "minutes", "task", "project", "status"],
            [start.date().isoformat(), start.strftime("%H:%M"), datetime.datetime.fromtimestamp(now).strftime("%H:%M"),
             "90", title, "'=Work", "todo"],
        ], rows
    finally:
        keyboard.close()
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
        os.rmdir(folder)
