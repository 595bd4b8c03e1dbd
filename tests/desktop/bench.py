#!/usr/bin/python3
"""Whole-process figures of the desktop app, run by `make bench` under Xvfb and a private D-Bus
session (scripts/bench provides both). Usage: bench.py <build folder>

- Launch to first drawn frame: from the start of the app's process (its start time in
  /proc/<pid>/stat, which has the kernel's clock-tick resolution, 10 ms here) to the front end's
  first contentful paint, read in the page as performance.timeOrigin + the paint entry's
  startTime (both on the system clock). WebKitWebDriver starts the app on the session request;
  its own start-up comes before and is not counted. The starts share one home folder after a
  first start that is not counted, as a user's launches do (the first ever start also creates
  the database and WebKit's storage). Median of 7.
- Memory: proportional set size (Pss of /proc/<pid>/smaps_rollup) summed over the app's
  process and every process under it (WebKit's web and network processes), 3 s after the first
  frame. Median of the same 7 starts.
- Reference, not a target: the same launch timing for webkit_floor.c, a bare GTK window with a
  WebKitGTK view and a one-line page (no app code), from its start to its page's first script.
  It shows how much of the launch figure is the toolkit's own start on this machine.
- Bridge round trip: `plan_list_tasks` over 500 tasks, from the page's invoke() call to its
  parsed answer, timed with performance.now(). Median of 200 calls after 20 warm-up calls.
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
os.environ["DAYWEAVER_E2E_BUILD"] = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
import harness  # noqa: E402  (shares the WebDriver harness; reads the build folder set above)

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


def started_epoch_ms(pid):
    """When the process started, on the system clock."""
    with open(f"/proc/{pid}/stat") as f:
        ticks_after_boot = int(f.read().rsplit(")", 1)[1].split()[19])
    with open("/proc/uptime") as f:
        uptime = float(f.read().split()[0])
    boot = time.time() - uptime
    return (boot + ticks_after_boot / os.sysconf("SC_CLK_TCK")) * 1000


def app_pid(driver_pid):
    for pid in descendants(driver_pid):
        try:
            with open(f"/proc/{pid}/comm") as f:
                if f.read().strip() == "dayweaver":
                    return pid
        except OSError:
            pass
    raise RuntimeError("the app's process was not found under the driver")


def first_frame_epoch_ms(app):
    return app.run_async(
        "const paint = () => performance.getEntriesByType('paint').find(e => e.name === 'first-contentful-paint');"
        "if (!paint()) await new Promise(resolve => new PerformanceObserver((list, observer) => {"
        "  if (paint()) { observer.disconnect(); resolve(); } }).observe({type: 'paint', buffered: true}));"
        "return performance.timeOrigin + paint().startTime;")


def floor_launches(build):
    """Launch to first script of the bare toolkit program, built into the build folder."""
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "webkit_floor.c")
    program = os.path.join(build, "webkit_floor")
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "gtk+-3.0", "webkit2gtk-4.1"],
                           check=True, capture_output=True, text=True).stdout.split()
    subprocess.run(["cc", "-O2", source, "-o", program, *flags], check=True)
    home = tempfile.mkdtemp(prefix="dayweaver-floor-")
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"),
               XDG_CONFIG_HOME=os.path.join(home, "config"), NO_AT_BRIDGE="1")
    launches = []
    try:
        for start in range(STARTS + 1):
            process = subprocess.Popen([program], env=env, stdout=subprocess.PIPE, text=True)
            started = started_epoch_ms(process.pid)  # readable until the process is waited for
            ran = float(process.communicate(timeout=30)[0])
            if start > 0:
                launches.append(ran - started)
    finally:
        shutil.rmtree(home, ignore_errors=True)
    return launches


def main():
    launches, memory = [], []
    home = tempfile.mkdtemp(prefix="dayweaver-bench-")
    try:
        for start in range(STARTS + 1):
            app = harness.App(home=home)
            try:
                launch = first_frame_epoch_ms(app) - started_epoch_ms(app_pid(app.driver.pid))
                app.run_async("await new Promise(r => setTimeout(r, 3000));")  # let the start settle
                if start > 0:
                    launches.append(launch)
                    memory.append(sum(pss_kib(pid) for pid in descendants(app.driver.pid)) / 1024)
            finally:
                app.close()
    finally:
        shutil.rmtree(home, ignore_errors=True)

    app = harness.App()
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

    floor = floor_launches(harness.BUILD)
    print(f"{'reference: bare WebKitGTK window, to first script':<44} median {statistics.median(floor):8.1f} ms"
          f"  (min {min(floor):.1f}, max {max(floor):.1f}, n={len(floor)})")
    results = [
        line("launch to first drawn frame", launches, "ms", 450),
        line("PSS of the app's processes after start", memory, "MB", 250),
        line("bridge round trip, plan_list_tasks x500", times, "ms", 15),
    ]
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
