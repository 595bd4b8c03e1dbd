#!/usr/bin/python3
"""Whole-process figures of the desktop app, run by `make bench` under Xvfb and a private D-Bus
session (scripts/bench provides both). Usage: bench.py <build folder>

- Launch to first drawn frame: from just before the app is started (WebKitWebDriver starts it
  on the session request) to the front end's first contentful paint, read in the page as
  performance.timeOrigin + the paint entry's startTime (both on the system clock). Median of 7.
- Memory: proportional set size (Pss of /proc/<pid>/smaps_rollup) summed over the app's
  process and every process under it (WebKit's web and network processes), 3 s after the first
  frame. Median of the same 7 starts.
- Bridge round trip: `plan_list_tasks` over 500 tasks, from the page's invoke() call to its
  parsed answer, timed with performance.now(). Median of 200 calls after 20 warm-up calls.
"""

import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import e2e  # noqa: E402  (shares the WebDriver harness)

STARTS = 7
CALLS = 200


def descendants(root):
    children = {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except OSError:
            continue
        children.setdefault(ppid, []).append(int(pid))
    found, queue = [], [root]
    while queue:
        pid = queue.pop()
        for child in children.get(pid, []):
            found.append(child)
            queue.append(child)
    return found


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def first_frame_epoch_ms(app):
    return app.run_async(
        "const paint = () => performance.getEntriesByType('paint').find(e => e.name === 'first-contentful-paint');"
        "if (!paint()) await new Promise(resolve => new PerformanceObserver((list, observer) => {"
        "  if (paint()) { observer.disconnect(); resolve(); } }).observe({type: 'paint', buffered: true}));"
        "return performance.timeOrigin + paint().startTime;")


def main():
    launches, memory = [], []
    for _ in range(STARTS):
        started_ms = time.time() * 1000
        app = e2e.App()
        try:
            launches.append(first_frame_epoch_ms(app) - started_ms)
            app.run_async("await new Promise(r => setTimeout(r, 3000));")  # let the start settle
            apps = [pid for pid in descendants(app.driver.pid)]
            memory.append(sum(pss_kib(pid) for pid in apps) / 1024)
        finally:
            app.close()

    app = e2e.App()
    try:
        app.run_async("for (let i = 0; i < 500; i++) await window.__DAYWEAVER__.invoke('plan_create_task', {title: 'Task ' + i});")
        times = app.run_async(
            "const times = [];"
            "for (let i = 0; i < args[0] + 20; i++) {"
            "  const t = performance.now();"
            "  const tasks = await window.__DAYWEAVER__.invoke('plan_list_tasks', {});"
            "  if (tasks.length !== 500) throw new Error('expected 500 tasks, got ' + tasks.length);"
            "  if (i >= 20) times.push(performance.now() - t); }"
            "return times;", CALLS, timeout=120)
    finally:
        app.close()

    def line(name, values, unit, target):
        median = statistics.median(values)
        verdict = "ok" if median < target else "OVER TARGET"
        print(f"{name:<44} median {median:8.1f} {unit}  (min {min(values):.1f}, max {max(values):.1f}, n={len(values)};"
              f" target < {target} {unit}: {verdict})")
        return median < target

    results = [
        line("launch to first drawn frame", launches, "ms", 450),
        line("PSS of the app's processes after start", memory, "MB", 250),
        line("bridge round trip, plan_list_tasks x500", times, "ms", 15),
    ]
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
