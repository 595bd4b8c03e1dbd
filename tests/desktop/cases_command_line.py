"""The command line beside the open window: what it writes reaches the page as any other
process's change does."""
import os
import subprocess
import time

from harness import APP


def test_a_task_added_from_the_command_line_shows_in_the_window(app, _):
    assert app.wait_until("document.querySelector(\"input[aria-label='New task']\") !== null")
    env = dict(os.environ, HOME=app.home, XDG_DATA_HOME=app.data_home)
    started = time.monotonic()
    added = subprocess.run([APP, "add", "Typed in a terminal", "--project", "Shell"], env=env,
                           capture_output=True, text=True, timeout=30)
    assert added.returncode == 0, added.stderr
    assert app.wait_for_text("Typed in a terminal", timeout=10)
    elapsed = time.monotonic() - started
    # The runner looks every 3 seconds; allow for a slow machine.
    assert elapsed < 6, f"the window showed the task after {elapsed:.1f} s"
    tasks = app.invoke("plan_list_tasks", {})
    assert [(t["title"], t["project"], t["bucket"]) for t in tasks[1]] == [("Typed in a terminal", "Shell", "today")], tasks
