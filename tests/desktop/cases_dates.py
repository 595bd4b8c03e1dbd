"""Dates typed into the task sheet of the real app key by key, through the X server as a person
types them: nothing is stored while the keys come in, and the whole date (or date and time) is
stored once the field is left or Enter is pressed. Empty date fields look empty."""

import datetime
import sqlite3

from harness import App, own_app
from x11_input import Keyboard


def stored(app, task_id, column):
    with sqlite3.connect(app.db_path) as db:
        return db.execute(f"SELECT {column} FROM tasks WHERE id = ?", (task_id,)).fetchone()[0]


def field(label):
    """A script expression for the task sheet's field with this label."""
    return f"[...document.querySelectorAll('.dwv-sheet label')].find(l => l.textContent === '{label}')?.control"


@own_app
def test_a_due_date_and_a_reminder_typed_key_by_key(_, __):
    # The page's locale follows the environment's language; this one writes 12/16/2026, 9:30 AM.
    app = App(env={"LANG": "en_US.UTF-8", "LC_ALL": "", "LANGUAGE": ""})
    keyboard = Keyboard()
    try:
        status, task = app.invoke("plan_create_task", {"title": "Send the quote", "bucket": "today"})
        assert status == "ok", task
        row = f".dwv-row[data-task-id='{task['id']}']"
        assert app.wait_until(f"document.querySelector(\"{row}\") !== null")
        app.click(row, "css selector")
        assert app.wait_until(f"{field('Due')} != null")
        shown = app.run_async(f"const due = {field('Due')}, remind = {field('Remind me')};"
                              "return [due.value, due.placeholder, remind.value, remind.placeholder];")
        assert shown == ["", "No due date", "", "No reminder"], shown

        keyboard.focus_window("Dayweaver")
        app.run_async(f"{field('Due')}.focus();")
        keyboard.type("1/16/2027")
        assert app.wait_until(f"{field('Due')}.value === '1/16/2027'")
        assert stored(app, task["id"], "due_at") is None, "nothing is stored while typing"
        keyboard.key("Tab")
        assert app.wait_until(f"document.querySelector(\"{row}\").textContent.includes('Jan 16')")
        assert stored(app, task["id"], "due_at") == int(datetime.datetime(2027, 1, 16, 17, 0).timestamp())

        # Half a year is refused where it was typed, and nothing is stored.
        app.run_async(f"{field('Due')}.select();")
        keyboard.type("1/17/202")
        keyboard.key("Return")
        assert app.wait_for_text("Type a date like")
        assert stored(app, task["id"], "due_at") == int(datetime.datetime(2027, 1, 16, 17, 0).timestamp())

        app.run_async(f"{field('Remind me')}.focus();")
        keyboard.type("1/18/2027, 9:30 pm")
        assert app.wait_until(f"{field('Remind me')}.value === '1/18/2027, 9:30 pm'")
        assert stored(app, task["id"], "remind_at") is None, "nothing is stored while typing"
        keyboard.key("Return")
        assert app.wait_until(f"{field('Remind me')}.value === '1/18/2027, 9:30 PM'")
        assert app.wait_until(f"document.querySelector(\"{row}\").textContent.includes('9:30 PM')")
        assert stored(app, task["id"], "remind_at") == int(datetime.datetime(2027, 1, 18, 21, 30).timestamp())
    finally:
        keyboard.close()
        app.close()
