#!/usr/bin/python3
"""End-to-end tests of the desktop app: the real executable under Xvfb and a private D-Bus
session, driven by WebKitWebDriver. Run through scripts/test-desktop, which provides both.

A fake notification server (python3-dbusmock's notification_daemon) on the private bus records
what the app shows. Every test starts the app with its own HOME and XDG_DATA_HOME.

The tests live in the cases_*.py modules beside this file, one per area (each page adds its own);
harness.py holds what they share. They run module by module in name order, each module's tests in
the order they are written.

Usage: e2e.py <build folder> [test name ...]
"""

import importlib
import inspect
import os
import sys
import time
import traceback
from pathlib import Path

HERE = Path(__file__).resolve().parent
os.environ["DAYWEAVER_E2E_BUILD"] = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
sys.path.insert(0, str(HERE))

import dbusmock  # noqa: E402  (after the build folder is known to the harness)

from harness import App, Notifications  # noqa: E402


def discover():
    """Every test_* function of every cases_*.py module, in module name and source order."""
    tests = []
    for path in sorted(HERE.glob("cases_*.py")):
        module = importlib.import_module(path.stem)
        found = [f for name, f in vars(module).items()
                 if name.startswith("test_") and inspect.isfunction(f) and f.__module__ == module.__name__]
        tests += sorted(found, key=lambda f: f.__code__.co_firstlineno)
    return tests


def main():
    wanted = set(sys.argv[2:])
    tests = discover()
    unknown = wanted - {t.__name__ for t in tests}
    if unknown:
        print(f"no such test: {', '.join(sorted(unknown))}")
        return 1
    failures = 0
    dbusmock.DBusTestCase.setUpClass()  # uses the session bus it runs on
    notifications = Notifications()
    try:
        for test in tests:
            if wanted and test.__name__ not in wanted:
                continue
            started = time.monotonic()
            app = None
            try:
                if getattr(test, "own_app", False):
                    test(None, notifications)
                else:
                    app = App()
                    test(app, notifications)
                print(f"ok    {test.__name__} ({time.monotonic() - started:.1f} s)", flush=True)
            except Exception:
                failures += 1
                print(f"FAIL  {test.__name__}\n{traceback.format_exc()}", flush=True)
            finally:
                if app:
                    app.close()
    finally:
        notifications.stop()
    print(f"desktop end-to-end: {failures} failed" if failures else "desktop end-to-end: all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
