"""The desktop shell as the front end meets it: the window, the embedded files, the bridge, events,
notifications and the permission list."""

import json
import os
import shutil
import sqlite3
import subprocess
import tempfile
import time

from harness import APP, ARTIFACTS, DATA_FOLDER, App, FakeAssistantService, LoopbackService, own_app, poll_until


def test_window_title_size_and_minimum(app, _):
    assert app.request("GET", app.s("/title")) == "Dayweaver"
    rect = app.request("GET", app.s("/window/rect"))
    assert (rect["width"], rect["height"]) == (1200, 820), rect
    # Shrinking stops at the minimum size.
    rect = app.request("POST", app.s("/window/rect"), {"width": 500, "height": 400})
    assert (rect["width"], rect["height"]) == (860, 620), rect
    rect = app.request("POST", app.s("/window/rect"), {"width": 1000, "height": 700})
    assert (rect["width"], rect["height"]) == (1000, 700), rect


def test_front_end_draws_from_the_embedded_files(app, _):
    assert app.request("GET", app.s("/url")) == "dayweaver://localhost/index.html"
    assert app.wait_for_text("Your plan stays private")
    # Served with real MIME types and real 404s from the app's own scheme.
    answers = app.run_async(
        "const out = {};"
        "for (const path of ['/index.html', '/favicon.svg', '/no/such/file.js']) {"
        "  const r = await fetch(path); out[path] = [r.status, r.headers.get('content-type')]; }"
        "const script = document.querySelector('link[rel=modulepreload]').getAttribute('href');"
        "const r = await fetch(script); out.script = [r.status, r.headers.get('content-type')];"
        "return out;")
    assert answers["/index.html"] == [200, "text/html; charset=utf-8"], answers
    assert answers["/favicon.svg"] == [200, "image/svg+xml"], answers
    assert answers["/no/such/file.js"][0] == 404, answers
    assert answers["script"] == [200, "text/javascript; charset=utf-8"], answers
    # The shipped typefaces come from the app's own files too.
    fonts = app.run_async(
        "await document.fonts.load('600 15px Inter'); await document.fonts.load('400 13px \"JetBrains Mono\"');"
        "return [document.fonts.check('600 15px Inter'), document.fonts.check('400 13px \"JetBrains Mono\"'),"
        " [...document.fonts].filter(f => f.status === 'loaded').map(f => f.family)];")
    assert fonts[:2] == [True, True] and {"Inter", "JetBrains Mono"} <= {f.strip('"') for f in fonts[2]}, fonts
    # The window shows what the page drew: a screenshot of one colour (a frame not yet drawn)
    # compresses to a few kilobytes; the drawn frame is many times that. Each retry waits for the
    # next frames rather than a time.
    shots = []

    def drawn():
        if shots:
            app.run_async("for (let i = 0; i < 3; i++) await new Promise(r => requestAnimationFrame(r));")
        shots.append(app.screenshot())
        assert shots[-1].startswith(b"\x89PNG"), "the screenshot is not a PNG"
        return len(shots[-1]) > 15000

    poll_until(drawn, 10, interval=0)
    png = shots[-1]
    os.makedirs(ARTIFACTS, exist_ok=True)
    with open(os.path.join(ARTIFACTS, "desktop-window.png"), "wb") as f:
        f.write(png)
    assert len(png) > 15000, f"the window looks blank ({len(png)} bytes of PNG)"


def test_a_task_added_in_the_page_lands_in_the_database(app, _):
    # The Today page is its own module, drawn once it has been fetched.
    assert app.wait_until("document.querySelector(\"input[aria-label='New task']\") !== null")
    field = app.request("POST", app.s("/element"), {"using": "css selector", "value": "input[aria-label='New task']"})
    element = next(iter(field.values()))
    app.request("POST", app.s(f"/element/{element}/value"), {"text": "Water the plants\ue007"})
    # The field empties once the command has answered with the new task.
    assert app.wait_until("document.querySelector(\"input[aria-label='New task']\").value === ''")
    with sqlite3.connect(app.db_path) as db:
        rows = db.execute("SELECT title, bucket FROM tasks").fetchall()
    assert rows == [("Water the plants", "today")], rows


def test_a_change_from_another_process_reaches_the_page(app, _):
    assert app.wait_for_text("Your plan stays private")
    app.run_async("window.__updates = []; await window.__DAYWEAVER__.listen('plan-updated', p => window.__updates.push(p));")
    with sqlite3.connect(app.db_path) as db:
        now = int(time.time())
        db.execute("INSERT INTO tasks (title, sort_order, created_at, updated_at) VALUES ('Written elsewhere', 99, ?, ?)",
                   (now, now))
    started = time.monotonic()
    assert app.wait_until("window.__updates.length > 0", timeout=10)
    elapsed = time.monotonic() - started
    # The runner looks every 3 seconds; allow for a slow machine.
    assert elapsed < 6, f"plan-updated took {elapsed:.1f} s"
    assert app.run_async("return window.__updates;") == [None]
    tasks = app.invoke("plan_list_tasks", {})
    assert [t["title"] for t in tasks[1]] == ["Written elsewhere"], tasks


def test_a_due_reminder_shows_one_notification(app, notifications):
    now = int(time.time())
    for title, project in (("Stretch", None), ("Call the bank", "Home"), ("Mend <i>it</i>", "Tom & <a href='x'>Jerry</a>")):
        answer = app.invoke("plan_create_task", {"title": title, "project": project})
        assert answer[0] == "ok", answer
        assert app.invoke("plan_update_task", {"id": answer[1]["id"], "patch": {"remind_at": now - 5}})[0] == "ok"
    # The reminder pass runs on the runner's first tick and then every tenth: a second start on
    # the same data meets the two reminders due at once.
    app.keep_home = True
    app.close()
    notifications.clear()
    again = App(home=app.home)
    try:
        poll_until(lambda: len(notifications.shown()) >= 3, 15, lambda: f"notifications shown: {notifications.shown()}")
        # The fake server says it renders markup in bodies: the body is escaped so that it shows as
        # written; the title is plain text to every server.
        assert sorted(notifications.shown()) == [
            ("Call the bank", "Home"), ("Mend <i>it</i>", "Tom &amp; &lt;a href=&apos;x&apos;&gt;Jerry&lt;/a&gt;"),
            ("Stretch", "Reminder")], notifications.shown()
        with sqlite3.connect(again.db_path) as db:
            assert db.execute("SELECT count(*) FROM tasks WHERE reminded_at IS NULL").fetchone() == (0,)
    finally:
        again.keep_home = False
        again.close()


def test_commands_answer_data_or_error_texts(app, _):
    gone = os.path.join(app.home, "gone.txt")
    assert app.invoke("open_file", {"path": gone}) == ("error", "This file was moved or deleted since it was attached.")
    assert app.invoke("no_such_command", {}) == ("error", "command no_such_command not found")
    assert app.invoke("plan_detach_file", {"id": 1, "file_id": 1}) == (
        "error", "invalid args `fileId` for command `plan_detach_file`: command plan_detach_file missing required key fileId")
    assert app.invoke("updates_enabled", {}) == ("ok", False)
    server = app.invoke("mcp_command", {})
    assert server[0] == "ok" and server[1]["command"] == APP and server[1]["args"][0] == "--mcp", server
    # Text that would be script if the answer were evaluated comes back as plain data.
    for title in ("</script><img src=x onerror=\"window.__pwned=1\">", "'); window.__pwned = 1; ('", "\\\"`${window.__pwned=1}`"):
        answer = app.invoke("plan_create_task", {"title": title})
        assert answer[0] == "ok" and answer[1]["title"] == title, answer
    assert app.run_async("return window.__pwned === undefined;") is True


def test_frames_neither_reach_the_bridge_nor_show_remote_pages(app, _):
    assert app.wait_for_text("Your plan stays private")
    server = LoopbackService(lambda _: (200, "text/html", b"<p>remote</p>"))
    try:
        # A remote page in a frame is refused before it is requested.
        refused = app.run_async(
            "const refused = new Promise(r => document.addEventListener('securitypolicyviolation',"
            " e => r([e.violatedDirective, e.blockedURI]), {once: true}));"
            "const frame = document.createElement('iframe'); frame.src = args[0]; document.body.append(frame);"
            "const answer = await refused; frame.remove(); return answer;",
            f"{server.url()}/page")
        assert refused[0].startswith("frame-src"), refused
        assert server.requests == [], server.requests
    finally:
        server.stop()
    # WebKit offers the message handler to every frame; a frame's message is refused, and the
    # page object is the top frame's alone.
    answer = app.run_async(
        "const frame = document.createElement('iframe');"
        "await new Promise(r => { frame.onload = r; document.body.append(frame); });"
        "const inside = frame.contentWindow;"
        "let outcome;"
        "try { outcome = ['answered', await inside.webkit.messageHandlers.dayweaver.postMessage("
        "  JSON.stringify({command: 'plan_create_task', args: {title: 'From a frame'}}))]; }"
        "catch (e) { outcome = ['refused', e.message]; }"
        "const bridge = inside.__DAYWEAVER__ === undefined; frame.remove(); return [outcome, bridge];")
    assert answer == [["refused", "Only the app's own page may call Dayweaver."], True], answer
    assert app.invoke("plan_list_tasks", {}) == ("ok", [])
    # The top frame's own calls go through, arguments nested to the limit included.
    deep = app.invoke("plan_create_task", {"title": "Deep", "project": None, "extra": json.loads("[" * 120 + "]" * 120)})
    assert deep[0] == "ok", deep
    too_deep = app.invoke("plan_create_task", {"title": "Too deep", "extra": json.loads("[" * 200 + "]" * 200)})
    assert too_deep == ("error", "The command's arguments nest deeper than 128 arrays or objects."), too_deep


@own_app
def test_an_asynchronous_command_answers_later_without_blocking_others(_, __):
    service = FakeAssistantService(lambda request: {"reply": "Start with " + request["message"], "changes": []}, held=True)
    app = App(env={"KESTRIN_API_BASE_URL": service.url()})
    try:
        app.run_async("window.__ai = window.__DAYWEAVER__.invoke('ai_plan_assistant', {request: {message: 'the report'}})"
                      ".then(v => ['ok', v], e => ['error', e]); return null;")
        assert service.received.wait(10), "the request never reached the service"
        # While the assistant's answer is outstanding, other commands are answered at once.
        assert app.invoke("plan_list_tasks", {}) == ("ok", [])
        service.release()
        assert app.run_async("return await window.__ai;") == ["ok", {"reply": "Start with the report", "changes": []}]
    finally:
        app.close()
        service.stop()


def test_shell_functions_outside_the_grant_are_refused(app, notifications):
    assert app.invoke("app_version", {}) == ("ok", "0.2.1")
    notifications.clear()
    for function in ("notification_notify", "dialog_message", "process_exit", "app_name", "event_emit"):
        answer = app.invoke(function, {"title": "x", "body": "y", "message": "z"})
        # Not granted, so not in the shell's table either: the name is no command at all.
        assert answer == ("error", f"command {function} not found"), answer
    assert notifications.shown() == []
    # The app is still there: exit was refused.
    assert app.invoke("app_version", {}) == ("ok", "0.2.1")


@own_app
def test_a_failed_setup_ends_the_program(_, __):
    home = tempfile.mkdtemp(prefix="dayweaver-e2e-")
    try:
        # A file where the data folder should be.
        with open(os.path.join(home, DATA_FOLDER), "w") as f:
            f.write("in the way")
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=home, NO_AT_BRIDGE="1")
        run = subprocess.run([APP], env=env, capture_output=True, text=True, timeout=30)
        assert run.returncode != 0, run
        assert run.stderr.startswith("Failed to setup app: "), run.stderr
    finally:
        shutil.rmtree(home, ignore_errors=True)
