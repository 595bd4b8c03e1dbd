"""The assistant panel in the real app: it asks a loopback assistant service (pointed to by
KESTRIN_API_BASE_URL) and the proposals the user keeps land in the database file."""

import re
import sqlite3
import time
from datetime import datetime, timedelta

from harness import App, FakeAssistantService, own_app

# The day the proposed task is due.
DAY = (datetime.now() + timedelta(days=3)).strftime("%Y-%m-%d")


def proposals(request):
    """One proposal of each kind, changing the first task the request was sent."""
    first = request["tasks"][0]
    return {
        "reply": "Three things, and a note.",
        "actions": [
            {"type": "create_task", "title": "Book the venue", "bucket": "this_week", "project": "Launch",
             "due_date": DAY, "remind_at": f"{DAY}T09:30", "estimate_minutes": 25, "reason": "It fills up."},
            {"type": "update_task", "task_id": first["id"], "priority": "urgent", "bucket": "today",
             "reason": "It is overdue."},
            {"type": "add_routine", "title": "Weekly review", "days": [5], "remind_time": "16:30"},
            {"type": "add_note", "notes": "Ask about the deposit"},
        ],
    }


def button(label):
    return f"//button[normalize-space()=\"{label}\"]"


def local_epoch(text):
    return int(time.mktime(time.strptime(text, "%Y-%m-%dT%H:%M")))


@own_app
def test_the_kept_proposals_land_in_the_database(_, __):
    service = FakeAssistantService(proposals)
    app = App(env={"KESTRIN_API_BASE_URL": service.url()})
    try:
        assert app.invoke("plan_create_task", {"title": "Send the invoice", "bucket": "today", "project": "Admin"})[0] == "ok"
        # The page hears of the task written behind its back through plan-updated: the Today badge counts it.
        assert app.wait_until("document.querySelector('.dwv-badge')?.textContent === '1'")
        app.click(button("Ask AI"))
        # The panel is its own module, drawn once it has been fetched.
        assert app.wait_until("document.querySelector('.dwv-assistant textarea') !== null")
        field = app.element("//textarea[@placeholder]")
        app.request("POST", app.s(f"/element/{field}/value"), {"text": "Get the launch moving"})
        app.click(button("Ask"))
        assert app.wait_for_text("Three things, and a note.")

        path, request = service.asked()[-1]
        assert path == "/ai/plan/assistant", path
        assert request["message"] == "Get the launch moving"
        assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d \((Mon|Tues|Wednes|Thurs|Fri|Satur|Sun)day\)", request["now"]), request["now"]
        assert [t["title"] for t in request["tasks"]] == ["Send the invoice"], request["tasks"]
        assert request["projects"] == ["Admin"]

        # Keep all but the routine.
        app.run_async("document.querySelectorAll('input[type=checkbox]')[2].click();")
        app.click(button("Make 3 changes"))
        assert app.wait_for_text("3 changes made")

        with sqlite3.connect(app.db_path) as db:
            tasks = db.execute("SELECT title, bucket, project, priority, due_at, remind_at, estimate_minutes FROM tasks ORDER BY id").fetchall()
            notes = db.execute("SELECT body FROM quick_notes").fetchall()
            routines = db.execute("SELECT title FROM routines").fetchall()
        assert tasks == [
            ("Send the invoice", "today", "Admin", "urgent", None, None, None),
            ("Book the venue", "this_week", "Launch", "normal", local_epoch(f"{DAY}T17:00"),
             local_epoch(f"{DAY}T09:30"), 25),
        ], tasks
        assert notes == [("Ask about the deposit",)], notes
        assert routines == [], routines
    finally:
        app.close()
        service.stop()
