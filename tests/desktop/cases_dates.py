"""Dates typed into the task sheet of the real app key by key (WebDriver sends WebKit one key event
per character, as a person typing would): nothing is stored while the keys come in, and the whole date (or date and time) is
stored once the field is left or Enter is pressed. Empty date fields look empty."""

import datetime
import sqlite3

from harness import App, own_app


def stored(app, task_id, column):
    with sqlite3.connect(app.db_path) as db:
        return db.execute(f"SELECT {column} FROM tasks WHERE id = ?", (task_id,)).fetchone()[0]


def field(label):
    """A script expression for the task sheet's field with this label."""
    return f"[...document.querySelectorAll('.dwv-sheet label')].find(l => l.textContent === '{label}')?.control"


TAB, ENTER = "\ue004", "\ue007"


def type_into(app, label, keys):
    """Types into the sheet's field with this label through WebDriver, which sends the page one
    key event per character, as a person typing would."""
    element = app.element(f"//input[@id=//div[contains(@class,'dwv-sheet')]//label[normalize-space()='{label}']/@for]")
    app.request("POST", app.s(f"/element/{element}/value"), {"text": keys})


@own_app
def test_a_due_date_and_a_reminder_typed_key_by_key(_, __):
    # The page's locale follows the environment's language; this one writes 12/16/2026, 9:30 AM.
    app = App(env={"LANG": "en_US.UTF-8", "LC_ALL": "", "LANGUAGE": ""})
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

        type_into(app, "Due", "1/16/2027")
        assert app.wait_until(f"{field('Due')}.value === '1/16/2027'")
        assert stored(app, task["id"], "due_at") is None, "nothing is stored while typing"
        type_into(app, "Due", TAB)
        assert app.wait_until(f"document.querySelector(\"{row}\").textContent.includes('Jan 16')")
        assert stored(app, task["id"], "due_at") == int(datetime.datetime(2027, 1, 16, 17, 0).timestamp())

        # Half a year is refused where it was typed, and nothing is stored.
        app.run_async(f"{field('Due')}.select();")
        type_into(app, "Due", "1/17/202" + ENTER)
        assert app.wait_for_text("Type a date like")
        assert stored(app, task["id"], "due_at") == int(datetime.datetime(2027, 1, 16, 17, 0).timestamp())

        type_into(app, "Remind me", "1/18/2027, 9:30 pm")
        assert app.wait_until(f"{field('Remind me')}.value === '1/18/2027, 9:30 pm'")
        assert stored(app, task["id"], "remind_at") is None, "nothing is stored while typing"
        type_into(app, "Remind me", ENTER)
        assert app.wait_until(f"{field('Remind me')}.value === '1/18/2027, 9:30 PM'")
        assert app.wait_until(f"document.querySelector(\"{row}\").textContent.includes('9:30 PM')")
        assert stored(app, task["id"], "remind_at") == int(datetime.datetime(2027, 1, 18, 21, 30).timestamp())
    finally:
        app.close()
