"""A working day in the real app: add a task on Today, drag it to In progress on the Board, open it,
set a due date and a reminder, and find each change in the database file. Then the same board
with 2,000 tasks, timing a drop from the drop to the card drawn in its new column. And the board's
four columns in the window's default size and at its minimum width, in both looks (a screenshot of
each is left in the build folder to look at)."""

import datetime
import os
import shutil
import sqlite3
import tempfile
import time

from harness import BUILD, App, own_app, poll_until

# Runs in the page: performs `act` and waits for `done`, frame by frame; answers the milliseconds
# from the action to the frame that shows its result.
TIMED = (
    "window.__timed = async (act, done) => {"
    "  const start = performance.now(); act();"
    "  while (!done()) await new Promise(r => requestAnimationFrame(r));"
    "  return performance.now() - start; };"
)

# Runs in the page: drags the card of task `id` onto the column of `status` as a person's drag
# would, through the card's and the column's own drag handlers.
DRAG = (
    "window.__drag = (id, status) => {"
    "  const data = new DataTransfer();"
    "  const card = document.querySelector(`.dwv-card[data-task-id='${id}']`);"
    "  const column = document.querySelector(`.dwv-column[data-status='${status}']`);"
    "  const fire = (el, type) => el.dispatchEvent(new DragEvent(type, {dataTransfer: data, bubbles: true, cancelable: true}));"
    "  fire(card, 'dragstart'); fire(column, 'dragenter'); fire(column, 'dragover'); fire(column, 'drop'); fire(card, 'dragend'); };"
)


def task_row(app, title):
    with sqlite3.connect(app.db_path) as db:
        db.row_factory = sqlite3.Row
        return db.execute("SELECT * FROM tasks WHERE title = ?", (title,)).fetchone()


def go_to_board(app):
    app.run_async("[...document.querySelectorAll('nav[aria-label=Pages] button')].find(b => b.textContent.startsWith('Board')).click();")
    assert app.wait_until("document.querySelector('.dwv-column[data-status=in_progress]') !== null")


def test_a_day_on_today_the_board_and_the_sheet(app, _):
    assert app.wait_until("document.querySelector(\"input[aria-label='New task']\") !== null")
    field = app.element("input[aria-label='New task']", "css selector")
    app.request("POST", app.s(f"/element/{field}/value"), {"text": "Call the printer\ue007"})
    assert app.wait_until("[...document.querySelectorAll('.dwv-row__title')].some(el => el.textContent === 'Call the printer')")
    row = task_row(app, "Call the printer")
    assert (row["bucket"], row["status"], row["timer_started_at"]) == ("today", "todo", None), dict(row)

    go_to_board(app)
    app.run_async(DRAG + "window.__drag(args[0], 'in_progress');", row["id"])
    assert app.wait_until(f"document.querySelector(\".dwv-column[data-status=in_progress] .dwv-card[data-task-id='{row['id']}']\") !== null")
    row = task_row(app, "Call the printer")
    assert row["status"] == "in_progress" and row["timer_started_at"] is not None, dict(row)
    # The card's time item ticks: running, accent-coloured.
    assert app.wait_until(f"document.querySelector(\".dwv-card[data-task-id='{row['id']}'] .dwv-meta__item--running\") !== null")

    app.click(f".dwv-card[data-task-id='{row['id']}']", "css selector")
    # The label is drawn in capitals; its text is as written.
    assert app.wait_until("document.querySelector('.dwv-timer__label')?.textContent === 'Timer running'")
    first = app.run_async("return document.querySelector('.dwv-timer__time').textContent;")
    assert app.wait_until(f"document.querySelector('.dwv-timer__time').textContent !== '{first}'", timeout=5)

    # The due date, typed in the form every locale reads, and Enter.
    due_field = app.element(".dwv-sheet input[placeholder='No due date']", "css selector")
    app.request("POST", app.s(f"/element/{due_field}/value"), {"text": "2027-01-15\ue007"})
    due = int(datetime.datetime(2027, 1, 15, 17, 0).timestamp())
    poll_until(lambda: task_row(app, "Call the printer")["due_at"] == due, 5,
               lambda: f"due_at is {task_row(app, 'Call the printer')['due_at']}, not {due}")

    app.run_async("[...document.querySelectorAll('.dwv-sheet button')].find(b => b.textContent === 'Tomorrow 9 AM').click();")
    tomorrow = datetime.date.today() + datetime.timedelta(days=1)
    nine = int(datetime.datetime(tomorrow.year, tomorrow.month, tomorrow.day, 9, 0).timestamp())
    poll_until(lambda: task_row(app, "Call the printer")["remind_at"] == nine, 5,
               lambda: f"remind_at is {task_row(app, 'Call the printer')['remind_at']}, not {nine}")
    assert app.wait_for_text("You'll get a notification on this computer.")
    row = task_row(app, "Call the printer")
    assert (row["status"], row["bucket"], row["title"]) == ("in_progress", "today", "Call the printer"), dict(row)


def time_entries(app, task_id):
    with sqlite3.connect(app.db_path) as db:
        return db.execute("SELECT started_at, ended_at FROM time_entries WHERE task_id = ?", (task_id,)).fetchall()


def poll_row(app, title, done, timeout=10):
    """The task's row once `done(row)` holds (or as it is after `timeout` seconds)."""
    row = None

    def settled():
        nonlocal row
        row = task_row(app, title)
        return done(row)

    poll_until(settled, timeout)
    return row


def test_a_task_done_while_its_timer_runs_stops_the_timer_and_undo_puts_it_back_as_it_was(app, _):
    assert app.wait_until("document.querySelector(\"input[aria-label='New task']\") !== null")
    field = app.element("input[aria-label='New task']", "css selector")
    app.request("POST", app.s(f"/element/{field}/value"), {"text": "Write the brief\ue007"})
    assert app.wait_until("[...document.querySelectorAll('.dwv-row__title')].some(el => el.textContent === 'Write the brief')")
    # The row's timer button shows while the row is hovered or focused; the task stays To do.
    app.run_async("[...document.querySelectorAll('.dwv-row')].find(r => r.textContent.includes('Write the brief'))"
                  ".querySelector('button[aria-label=\"Start timer\"]').click();")
    assert app.wait_until("!['0:00', undefined].includes(document.querySelector('.dwv-focus__time')?.textContent)")
    started = task_row(app, "Write the brief")
    assert started["status"] == "todo" and started["timer_started_at"] is not None, dict(started)

    app.run_async("[...document.querySelectorAll('.dwv-focus button')].find(b => b.textContent === 'Done').click();")
    row = poll_row(app, "Write the brief", lambda r: r["status"] == "done")
    assert row["status"] == "done" and row["timer_started_at"] is None and row["tracked_seconds"] >= 1, dict(row)
    assert time_entries(app, row["id"]) == [(row["completed_at"] - row["tracked_seconds"], row["completed_at"])]
    assert app.wait_until("document.querySelector('.dwv-focus') === null"
                          " && document.querySelector('.dwv-sidebar__foot').textContent.includes('On this computer')")

    app.run_async("[...document.querySelectorAll('.dwv-toast button')].find(b => b.textContent === 'Undo').click();")
    # Undone, the task is as it was before Done: its timer runs on from when it started, and the
    # run that Done logged is gone with it.
    undone = poll_row(app, "Write the brief", lambda r: r["status"] == "todo")
    assert undone["timer_started_at"] == started["timer_started_at"], dict(undone)
    assert undone["tracked_seconds"] == started["tracked_seconds"] and time_entries(app, row["id"]) == []
    assert app.wait_until("document.querySelector('.dwv-focus') !== null")


@own_app
def test_a_stored_done_task_with_a_running_timer_is_stopped_at_its_completion_on_start(_, __):
    home = tempfile.mkdtemp(prefix="dayweaver-e2e-")
    try:
        app = App(home=home)
        try:
            assert app.invoke("plan_create_task", {"title": "Runaway"})[0] == "ok"
        finally:
            app.close()
        # As an earlier version left it: done an hour ago, its clock running since half an hour before.
        now = int(time.time())
        with sqlite3.connect(app.db_path) as db:
            db.execute("UPDATE tasks SET status = 'done', completed_at = ?, timer_started_at = ? WHERE title = 'Runaway'",
                       (now - 3600, now - 5400))
        app = App(home=home)
        try:
            # The repair runs once the start-up check has found the plan sound.
            row = poll_row(app, "Runaway", lambda row: row["timer_started_at"] is None, timeout=30)
            assert row["timer_started_at"] is None and row["tracked_seconds"] == 1800, dict(row)
            assert time_entries(app, row["id"]) == [(now - 5400, now - 3600)]
            assert app.wait_until("document.querySelector('.dwv-sidebar__foot')?.textContent.includes('On this computer')")
        finally:
            app.close()
    finally:
        shutil.rmtree(home, ignore_errors=True)


def test_board_drop_with_two_thousand_tasks(app, _):
    assert app.wait_until("document.querySelector(\"input[aria-label='New task']\") !== null")
    app.run_async(
        "const buckets = ['today', 'this_week', 'next_week', 'backlog'];"
        "for (let i = 1; i <= 2000; i++)"
        "  await window.__DAYWEAVER__.invoke('plan_create_task', {title: `Task number ${i}`, bucket: buckets[i % 4], project: i % 5 ? `Project ${i % 7}` : ''});",
        timeout=120)
    # The runner announces the other writes; the page reloads its list.
    # Long lists draw only what is near the view, so the summary tells when all 500 of today's arrived.
    assert app.wait_until("document.querySelector('.dwv-today__summary')?.textContent.startsWith('500 tasks left')", timeout=20)
    app.run_async(TIMED + DRAG)
    figures = {}
    switch = "[...document.querySelectorAll('nav[aria-label=Pages] button')].find(b => b.textContent.startsWith(args[0])).click()"
    for page, ready in (("Board", ".dwv-card"), ("Today", ".dwv-row"), ("Board", ".dwv-card"), ("Today", ".dwv-row")):
        figures.setdefault(page, []).append(app.run_async(
            f"document.querySelector('.dwv-topbar__title').dataset.was = '';"
            f"return await window.__timed(() => {switch}, () => document.querySelector('.dwv-topbar__title').textContent === args[0]"
            f" && document.querySelector('{ready}') !== null);", page))
    go_to_board(app)
    drops = []
    for n in range(5):
        task_id = app.run_async("return Number(document.querySelector('.dwv-column[data-status=todo] .dwv-card').dataset.taskId);")
        drops.append(app.run_async(
            "return await window.__timed(() => window.__drag(args[0], 'waiting'),"
            " () => document.querySelector(`.dwv-column[data-status=waiting] .dwv-card[data-task-id='${args[0]}']`) !== null);",
            task_id))
    sheet = []
    for n in range(3):
        sheet.append(app.run_async(
            "const card = document.querySelector('.dwv-column[data-status=todo] .dwv-card');"
            "const ms = await window.__timed(() => card.click(), () => document.querySelector('.dwv-sheet .dwv-typed input') !== null);"
            "document.querySelector('.dwv-sheet button[aria-label=Close]').click();"
            "while (document.querySelector('.dwv-sheet')) await new Promise(r => setTimeout(r, 20));"
            "return ms;"))
    print(f"  2,000 tasks: switch to Board {[round(x) for x in figures['Board']]} ms, to Today {[round(x) for x in figures['Today']]} ms"
          f" (first includes loading the page module); board drop to moved card {[round(x) for x in drops]} ms;"
          f" open the sheet {[round(x) for x in sheet]} ms (first includes loading the sheet module)")


# Runs in the page: whether every column ends inside the content and nothing scrolls sideways.
COLUMNS_FIT = (
    "const right = document.querySelector('.dwv-content').getBoundingClientRect().right - 28;"
    "const columns = [...document.querySelectorAll('.dwv-column')];"
    "return columns.length === 4 && columns.every(c => c.getBoundingClientRect().right <= right + 0.5)"
    "  && document.documentElement.scrollWidth <= window.innerWidth;"
)


def test_the_board_fits_the_default_window_and_the_narrowest(app, _):
    assert app.wait_until("document.querySelector(\"input[aria-label='New task']\") !== null")
    for title, status in (("Reply to the venue about the workshop date", "todo"), ("Review the quarterly budget", "in_progress"),
                          ("Prepare slides for the Thursday demo", "waiting"), ("Pay the electricity bill", "done")):
        task = app.invoke("plan_create_task", {"title": title, "bucket": "today"})[1]
        app.invoke("plan_update_task", {"id": task["id"], "patch": {"status": status}})
    go_to_board(app)
    assert app.wait_until("document.querySelectorAll('.dwv-card').length === 4")
    # The window draws without backdrop filters, so its top bar is solid (a colour with no alpha).
    bar = app.run_async("return getComputedStyle(document.querySelector('.dwv-topbar')).backgroundColor;")
    assert "/" not in bar and "rgba" not in bar, bar
    # The window's default size, then its minimum width.
    for width in (1200, 860):
        rect = app.request("POST", app.s("/window/rect"), {"width": width, "height": 820})
        assert rect["width"] == width, rect
        assert app.wait_until(f"window.innerWidth === {width}")
        for mode in ("light", "dark"):
            app.run_async(f"document.documentElement.dataset.mode = '{mode}';")
            assert app.run_async(COLUMNS_FIT), f"the columns do not fit at {width} px in {mode}"
            png = app.screenshot()
            with open(os.path.join(BUILD, f"desktop-board-{width}-{mode}.png"), "wb") as out:
                out.write(png)
