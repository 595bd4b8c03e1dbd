#!/usr/bin/python3
"""Whole-process figures of the desktop app, run by `make bench` under Xvfb and a private D-Bus
session (scripts/bench provides both). Usage: bench.py <build folder>

- Start: the app and webkit_floor.c (a bare GTK window with a WebKitGTK view, drawn in software
  as the app's is, loading a one-line page, with none of the app's code) are started the same
  way: as plain processes with DAYWEAVER_TRACE_STARTUP=1 in the same environment, each with its
  own home folder kept across its starts (as a user's launches are), one uncounted warm-up start
  each, then 7 starts each, interleaved. Both print their start milestones on standard error as
  milliseconds since the process started (the kernel's start time, 10 ms steps): the window shown,
  its first frame, the web process ready (the page committed), the page's first frame (reported
  by the same script in both: the frame after the first one rendered once the document has been
  parsed); the app also when the boot screen went and the Today list was drawn with its tasks. No WebDriver: its automation set-up
  would add its own cost to the app only.
- Memory: proportional set size (Pss of /proc/<pid>/smaps_rollup) summed over each program's
  process and every process under it (WebKit's web and network processes), 3 s after its last
  milestone. Median of the same 7 starts.
- Bridge round trip: `plan_list_tasks` over 500 tasks, from the page's invoke() call to its
  parsed answer, timed with performance.now(). Median of 200 calls after 20 warm-up calls.
- Pages: how quickly the Notes page and a month's report draw over a year's plan (bench_pages.py).
  `bench.py <build folder> pages` runs these alone.
"""

import os
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
os.environ["DAYWEAVER_E2E_BUILD"] = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
import harness  # noqa: E402  (shares the WebDriver harness; reads the build folder set above)
import bench_pages  # noqa: E402

STARTS = 7
CALLS = 200
SETTLE = 3.0  # seconds after the last milestone before memory is read
TODAY_TASKS = 12


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def traced_start(argv, env, last, timeout=30.0, grace=None):
    """Starts `argv` with the start-up trace on and reads its milestones until `last` has been
    printed (or, with `grace`, until `grace` seconds after the page's first paint without it).
    Answers ({milestone: ms}, PSS of the tree in MB SETTLE seconds later); the program is ended."""
    process, trace = harness.start_traced(argv, env)
    milestones = trace.milestones
    painted_at = []

    def ended():
        if last in milestones:
            return True
        if grace is None or "page-first-paint" not in milestones:
            return False
        if not painted_at:
            painted_at.append(time.monotonic())
        return time.monotonic() >= painted_at[0] + grace

    try:
        if not harness.poll_until(ended, timeout) and "page-first-paint" not in milestones:
            raise RuntimeError(f"{argv[0]} printed no {last} within {timeout} s: {milestones}")
        milestones = dict(milestones)
        time.sleep(SETTLE)
        memory = sum(pss_kib(pid) for pid in [process.pid, *harness.descendants(process.pid)]) / 1024
    finally:
        harness.end_app(process, env["HOME"])
    return milestones, memory


def build_floor(build):
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "webkit_floor.c")
    program = os.path.join(build, "webkit_floor")
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "gtk+-3.0", "webkit2gtk-4.1"],
                           check=True, capture_output=True, text=True).stdout.split()
    subprocess.run(["cc", "-O2", source, "-o", program, *flags], check=True)
    return program


def environment(home):
    return dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"),
                XDG_CONFIG_HOME=os.path.join(home, "config"), NO_AT_BRIDGE="1")


def seed_today(home):
    """Tasks for the Today list, written into the database the warm-up start created."""
    path = os.path.join(home, "data", harness.DATA_FOLDER, "dayweaver.sqlite")
    now = int(time.time())
    with sqlite3.connect(path) as db:
        db.executemany("INSERT INTO tasks (title, bucket, sort_order, created_at, updated_at) VALUES (?, 'today', ?, ?, ?)",
                       [(f"Task {i + 1} for today", i, now, now) for i in range(TODAY_TASKS)])


def starts():
    """Interleaved starts of the app and the bare program: answers their milestones and memory."""
    floor = build_floor(harness.BUILD)
    app_home = tempfile.mkdtemp(prefix="dayweaver-bench-")
    floor_home = tempfile.mkdtemp(prefix="dayweaver-floor-")
    runs = {"app": [], "floor": []}
    try:
        for start in range(STARTS + 1):
            app = traced_start([harness.APP], environment(app_home), "tasks-drawn", grace=5.0)
            bare = traced_start([floor], environment(floor_home), "page-first-paint")
            if start == 0:
                seed_today(app_home)
                continue
            runs["app"].append(app)
            runs["floor"].append(bare)
    finally:
        shutil.rmtree(app_home, ignore_errors=True)
        shutil.rmtree(floor_home, ignore_errors=True)
    return runs


def round_trips():
    app = harness.App()
    try:
        app.run_async("for (let i = 0; i < 500; i++) await window.__DAYWEAVER__.invoke('plan_create_task', {title: 'Task ' + i});")
        return app.run_async(
            "const times = [];"
            "for (let i = 0; i < args[0] + 20; i++) {"
            "  const t = performance.now();"
            "  const tasks = await window.__DAYWEAVER__.invoke('plan_list_tasks', {});"
            "  if (tasks.length !== 500) throw new Error('expected 500 tasks, got ' + tasks.length);"
            "  if (i >= 20) times.push(performance.now() - t); }"
            "return times;", CALLS, timeout=120)
    finally:
        app.close()


def spread(values):
    return f"(min {min(values):.0f}, max {max(values):.0f}, n={len(values)})"


def page_figures(check):
    print("load average before the pages: %.2f %.2f %.2f" % os.getloadavg())
    figures = bench_pages.measure()
    print("load average after the pages:  %.2f %.2f %.2f" % os.getloadavg())
    for (name, (wall, cpu, reference, what)), target in zip(figures.items(), [50, 150]):
        median = statistics.median(wall)
        check(f"{name}, median", median, f"< {target} ms", "ms", median < target,
              f"  {spread(wall)}; CPU {statistics.median(cpu):.0f} ms {spread(cpu)};"
              f" {what} {reference:.0f} ms; page / bridge {median / reference:.1f}x")


def main():
    results = []

    def check(name, value, target, unit, ok, detail=""):
        verdict = "ok" if ok else "OVER TARGET"
        print(f"{name:<52} {value:8.1f} {unit}  (target {target}: {verdict}){detail}", flush=True)
        results.append(ok)

    if sys.argv[2:] == ["pages"]:
        page_figures(check)
        return 0 if all(results) else 1
    print("load average at the start: %.2f %.2f %.2f" % os.getloadavg())
    runs = starts()
    times = round_trips()
    print("load average at the end:   %.2f %.2f %.2f" % os.getloadavg())

    def milestone(program, name):
        return [m[name] for m, _ in runs[program] if name in m]

    print(f"\n{'start milestone, ms after launch (median)':<34} {'app':>8} {'bare':>8}  ratio")
    for name in ["main", "module-loaded", "window-shown", "native-frame", "shell-loaded", "web-view-loading",
                 "app-set-up", "web-process-ready", "page-first-paint", "boot-screen-gone", "tasks-drawn"]:
        app, bare = milestone("app", name), milestone("floor", name)
        if not app and not bare:
            continue
        a = statistics.median(app) if app else None
        b = statistics.median(bare) if bare else None
        ratio = f"{a / b:5.2f}" if a and b else ""
        print(f"{name:<34} {a if a is not None else '-':>8} {b if b is not None else '-':>8}  {ratio}  "
              f"app {spread(app) if app else '-'}, bare {spread(bare) if bare else '-'}")

    print()
    window = statistics.median(milestone("app", "native-frame"))
    check("window with the boot screen drawn, median", window, "< 250 ms", "ms", window < 250)
    paint, bare_paint = statistics.median(milestone("app", "page-first-paint")), statistics.median(milestone("floor", "page-first-paint"))
    check("page's first paint, app / bare program", paint / bare_paint, "<= 1.10", "x", paint / bare_paint <= 1.10,
          f"  app {paint:.0f} ms, bare {bare_paint:.0f} ms")
    lists = [m["tasks-drawn"] - m["page-first-paint"] for m, _ in runs["app"] if "tasks-drawn" in m]
    if lists:
        after = statistics.median(lists)
        check("Today list drawn after the first paint, median", after, "<= 250 ms", "ms", after <= 250, "  " + spread(lists))
    else:
        print("Today list drawn after the first paint: the page drew no task rows (data-task-id) within 5 s")
        results.append(False)
    memory = statistics.median(m for _, m in runs["app"])
    bare_memory = statistics.median(m for _, m in runs["floor"])
    check("PSS of the app's processes after start, median", memory, "< 230 MB and <= bare + 20 MB", "MB",
          memory < 230 and memory <= bare_memory + 20, f"  bare {bare_memory:.1f} MB, difference {memory - bare_memory:+.1f} MB")
    trip = statistics.median(times)
    check("bridge round trip, plan_list_tasks x500, median", trip, "< 15 ms", "ms", trip < 15,
          f"  (min {min(times):.1f}, max {max(times):.1f}, n={len(times)})")
    print()
    page_figures(check)
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
