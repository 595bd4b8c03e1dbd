"""The assistant panel in the real app: it asks a loopback assistant service (pointed to by
KESTRIN_API_BASE_URL) and the proposals the user keeps land in the database file."""

import json
import re
import sqlite3
import threading
import time
from datetime import datetime, timedelta
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from harness import App, own_app


class AssistantService:
    """Answers every question with one proposal of each kind, changing the first task it was sent."""

    def __init__(self):
        self.requests = []
        service = self

        class Handler(BaseHTTPRequestHandler):
            def do_POST(self):
                body = json.loads(self.rfile.read(int(self.headers["Content-Length"])))
                service.requests.append((self.path, body))
                answer = json.dumps(service.answer(body)).encode()
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(answer)))
                self.end_headers()
                self.wfile.write(answer)

            def log_message(self, *args):
                pass

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"
        self.day = (datetime.now() + timedelta(days=3)).strftime("%Y-%m-%d")

    def answer(self, request):
        first = request["tasks"][0]
        return {
            "reply": "Three things, and a note.",
            "actions": [
                {"type": "create_task", "title": "Book the venue", "bucket": "this_week", "project": "Launch",
                 "due_date": self.day, "remind_at": f"{self.day}T09:30", "estimate_minutes": 25,
                 "reason": "It fills up."},
                {"type": "update_task", "task_id": first["id"], "priority": "urgent", "bucket": "today",
                 "reason": "It is overdue."},
                {"type": "add_routine", "title": "Weekly review", "days": [5], "remind_time": "16:30"},
                {"type": "add_note", "notes": "Ask about the deposit"},
            ],
        }

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def button(label):
    return f"//button[normalize-space()=\"{label}\"]"


def local_epoch(text):
    return int(time.mktime(time.strptime(text, "%Y-%m-%dT%H:%M")))


@own_app
def test_the_kept_proposals_land_in_the_database(_, __):
    service = AssistantService()
    app = App(env={"KESTRIN_API_BASE_URL": service.url})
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

        path, request = service.requests[-1]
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
            ("Book the venue", "this_week", "Launch", "normal", local_epoch(f"{service.day}T17:00"),
             local_epoch(f"{service.day}T09:30"), 25),
        ], tasks
        assert notes == [("Ask about the deposit",)], notes
        assert routines == [], routines
    finally:
        app.close()
        service.stop()
