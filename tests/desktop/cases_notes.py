"""The Notes page in the desktop app: a note made a task lands on Today. (How quickly it draws is
measured by bench.py.)"""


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

