"""The Notes page in the desktop app: a note made a task lands on Today, and how quickly a full
page draws."""

import sqlite3
import statistics
import time


def go(app, label):
    """Goes to a page with the sidebar, once the shell has drawn it."""
    app.wait_until("document.querySelector('nav[aria-label=\"Pages\"]') !== null")
    app.run_async("const label = args[0];"
                  "[...document.querySelectorAll('nav[aria-label=\"Pages\"] button')]"
                  ".find(b => b.textContent.replace(/\\d+$/, '').trim() === label).click();", label)


def test_a_note_made_a_task_is_on_today(app, _):
    status, notes = app.invoke("plan_add_note", {"body": "Book the winter tyres change"})
    assert status == "ok", notes
    go(app, "Notes")
    assert app.wait_for_text("Book the winter tyres change")
    app.run_async("document.querySelector('button[aria-label=\"Make it a task for today\"]').click();")
    assert app.wait_for_text("Added to today")
    app.wait_until("!document.querySelector('.dwv-notes__body')")
    tasks = app.invoke("plan_list_tasks")[1]
    assert [(t["title"], t["bucket"]) for t in tasks] == [("Book the winter tyres change", "today")], tasks
    assert app.invoke("plan_list_notes") == ("ok", [])
    go(app, "Today")
    app.wait_until("document.querySelector('main')?.innerText.includes('Book the winter tyres change')")


def test_notes_page_with_200_notes_and_60_activity_lines_draw_time(app, _):
    now = int(time.time())
    with sqlite3.connect(app.db_path) as db:
        db.executemany("INSERT INTO quick_notes (body, created_at) VALUES (?, ?)",
                       [(f"Note {i}: follow up on the quarterly numbers with the team", now - i * 600) for i in range(200)])
        db.executemany("INSERT INTO plan_activity (at, task_id, summary) VALUES (?, NULL, ?)",
                       [(now - i * 300, f"Added “Task {i}”") for i in range(80)])
    drawn = []
    for _ in range(7):
        go(app, "Today")
        app.wait_until("!document.querySelector('.dwv-notes')")
        drawn.append(app.run_async(
            "const start = performance.now();"
            "[...document.querySelectorAll('nav[aria-label=\"Pages\"] button')]"
            ".find(b => b.textContent.trim() === 'Notes').click();"
            "const done = () => document.querySelectorAll('.dwv-notes__note').length === 200"
            "  && document.querySelectorAll('.dwv-notes__entry').length === 60;"
            "while (!done()) await new Promise(r => requestAnimationFrame(r));"
            "return performance.now() - start;"))
    lists = app.run_async(
        "const t0 = performance.now();"
        "await Promise.all([window.__DAYWEAVER__.invoke('plan_list_notes', {}),"
        "  window.__DAYWEAVER__.invoke('plan_activity', {limit: 60})]);"
        "return performance.now() - t0;")
    print(f"  the two lists over the bridge alone: {lists:.0f} ms", flush=True)
    print(f"  Notes page with 200 notes and 60 activity lines drawn in: median {statistics.median(drawn):.0f} ms"
          f" (first {drawn[0]:.0f} ms, all {', '.join(f'{d:.0f}' for d in drawn)})", flush=True)
