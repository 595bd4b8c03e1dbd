"""The start as the user sees it: the window at once with the boot screen, drawn by GTK in the
stored look before WebKit is up, then the page in its place with no white frame between them.
Read from the start-up trace (DAYWEAVER_TRACE_STARTUP) and from a series of screenshots of the
virtual display taken while the app starts."""

import glob
import os
import shutil
import subprocess
import tempfile
import time

import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402

import harness  # noqa: E402
from harness import APP, BUILD, App, descendants, end_app, own_app, poll_until  # noqa: E402

DARK_LAGOON = (0x0A, 0x11, 0x0F)  # the page's background in the dark lagoon look
WINDOW = (1200, 820)  # placed at the display's corner: Xvfb runs no window manager


def screen_points():
    """Colours of a grid of points inside the window's area, from one screenshot of the display."""
    root = Gdk.get_default_root_window()
    shot = Gdk.pixbuf_get_from_window(root, 0, 0, *WINDOW)
    pixels, stride, channels = shot.get_pixels(), shot.get_rowstride(), shot.get_n_channels()
    points = []
    for y in range(20, WINDOW[1], 40):
        for x in range(20, WINDOW[0], 40):
            at = y * stride + x * channels
            points.append(tuple(pixels[at:at + 3]))
    return points


def share(points, test):
    return sum(1 for p in points if test(p)) / len(points)


def is_background(p):
    return all(abs(a - b) <= 4 for a, b in zip(p, DARK_LAGOON))


def is_light(p):
    return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2] > 160


def start_traced(home, **env):
    """Starts the app as a launcher would, with the start-up trace on: the process and its
    StartupTrace."""
    return harness.start_traced([APP], dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                                            XDG_CACHE_HOME=os.path.join(home, "cache"),
                                            XDG_CONFIG_HOME=os.path.join(home, "config"), NO_AT_BRIDGE="1", **env))


@own_app
def test_the_boot_screen_comes_first_in_the_stored_look_and_the_page_takes_its_place(_, __):
    home = tempfile.mkdtemp(prefix="dayweaver-e2e-")
    try:
        app = App(home=home)
        try:
            # The page hands its look to the shell; only a look the page can choose is kept.
            assert app.invoke("window_store_look", {"theme": "neon", "mode": "dark"}) == ("error", 'Unknown theme "neon".')
            app.run_async("localStorage.setItem('dwv-mode', 'dark');")
            assert app.invoke("window_store_look", {"theme": "lagoon", "mode": "dark"}) == ("ok", None)
        finally:
            app.close()

        process, trace = start_traced(home)
        milestones, shots = trace.milestones, []
        try:
            # Screenshots, one after another, until a second after the page's first frame and the
            # boot screen's going.
            seen_until = []

            def watched():
                assert process.poll() is None, f"the app ended during its start: {milestones}"
                shots.append(screen_points())
                if not seen_until and "boot-screen-gone" in milestones and "page-first-paint" in milestones:
                    seen_until.append(time.monotonic() + 1.0)
                return seen_until and time.monotonic() >= seen_until[0]

            poll_until(watched, 60, lambda: f"the start did not end within 60 s: {milestones}", interval=0)
        finally:
            end_app(process, home)

        # The trace: the boot screen is drawn before WebKit's libraries are loaded, let alone its
        # processes up, and goes once the page has painted.
        for name in ("module-loaded", "window-shown", "native-frame", "shell-loaded", "web-process-ready",
                     "page-first-paint", "boot-screen-gone"):
            assert name in milestones, (name, milestones)
        assert milestones["module-loaded"] <= milestones["window-shown"] <= milestones["native-frame"], milestones
        assert milestones["native-frame"] <= milestones["shell-loaded"], milestones
        assert milestones["native-frame"] < milestones["web-process-ready"] < milestones["page-first-paint"], milestones
        assert milestones["page-first-paint"] <= milestones["boot-screen-gone"], milestones

        # The screenshots: the window's first frame is already the dark background, and from then
        # on no frame is light (a white view, or a light boot screen).
        first = next((i for i, points in enumerate(shots) if share(points, is_background) > 0.6), None)
        assert first is not None, f"no screenshot of {len(shots)} showed the boot screen's dark background"
        light = [i for i, points in enumerate(shots[first:], first) if share(points, is_light) > 0.15]
        assert not light, f"light frames among {len(shots)} screenshots: {light}"
    finally:
        shutil.rmtree(home, ignore_errors=True)


@own_app
def test_the_window_process_maps_no_gl_driver_while_the_web_process_gets_the_users_egl_vendors(_, __):
    """The page is drawn in software and shown from shared memory, so the window's process opens
    no EGL display (with Mesa that would map its driver and LLVM) and reads no SVG for its spinner
    or icon; the web process, which cannot start without EGL, gets the vendors the environment
    names."""
    vendors = sorted(glob.glob("/usr/share/glvnd/egl_vendor.d/*mesa*.json"))
    assert vendors, "no Mesa EGL vendor file to name"
    home = tempfile.mkdtemp(prefix="dayweaver-e2e-")
    process, trace = start_traced(home, __EGL_VENDOR_LIBRARY_FILENAMES=vendors[0])
    try:
        poll_until(lambda: "boot-screen-gone" in trace.milestones, 60, "the page was not shown within 60 s")

        def read(pid, name):
            with open(f"/proc/{pid}/{name}", "rb") as f:
                return f.read().decode(errors="replace")

        window = read(process.pid, "maps")
        for library in ("libLLVM", "_dri.so", "librsvg"):
            assert library not in window, f"the window's process maps {library}"
        web = [pid for pid in descendants(process.pid) if read(pid, "comm").startswith("WebKitWebProces")]
        assert len(web) == 1, web
        assert f"__EGL_VENDOR_LIBRARY_FILENAMES={vendors[0]}" in read(web[0], "environ").split("\0")
        assert "libEGL_mesa" in read(web[0], "maps"), "the web process did not load the named vendor"
    finally:
        end_app(process, home)
        shutil.rmtree(home, ignore_errors=True)


@own_app
def test_the_module_that_shows_the_window_does_not_load_webkit(_, __):
    """The boot module links GTK only: were WebKit among its libraries, the window would wait for
    them again."""
    needed = subprocess.run(["readelf", "-d", os.path.join(BUILD, "libdayweaver_boot.so")], check=True,
                            capture_output=True, text=True).stdout
    libraries = [line.split("[", 1)[1].split("]", 1)[0] for line in needed.splitlines() if "(NEEDED)" in line]
    assert any(name.startswith("libgtk-3.so") for name in libraries), libraries
    assert not [name for name in libraries if "webkit" in name or "javascriptcore" in name or "soup" in name], libraries


@own_app
def test_a_damaged_plan_stops_writing_and_says_how_to_go_back(_, __):
    import sqlite3

    from x11_input import Keyboard

    app = App()
    again = None
    try:
        snapshots = os.path.join(os.path.dirname(app.db_path), "snapshots")
        # The first start takes the day's snapshot once the page is up.
        poll_until(lambda: os.path.isdir(snapshots) and os.listdir(snapshots), 15,
                   "no snapshot was taken at the first start of the day")
        with sqlite3.connect(app.db_path) as db:
            now = int(time.time())
            db.executemany("INSERT INTO tasks (title, sort_order, created_at, updated_at) VALUES (?, ?, ?, ?)",
                           [(f"Task {i}", i, now, now) for i in range(300)])
        app.keep_home = True
        app.close()
        with sqlite3.connect(app.db_path) as db:
            db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
        # Junk over the pages after the first, as a failing disk might write it.
        with open(app.db_path, "r+b") as f:
            f.seek(4096 + 100)
            f.write(b"\x5a" * 8192)

        again = App(home=app.home)
        keyboard = Keyboard()
        try:
            keyboard.focus_window("Your plan file is damaged", timeout=20)
            # Writing stopped before the user was told, with the same way back in every mode.
            kind, text = again.invoke("plan_add_note", {"body": "lost?"})
            assert kind == "error" and text.startswith("Dayweaver can't save changes: the plan file "), text
            assert "The newest good snapshot is " in text, text
            assert os.path.exists(app.db_path + ".damaged")
            keyboard.key("Escape")
        finally:
            keyboard.close()
        # The damaged file pushed no good snapshot out.
        assert len(os.listdir(snapshots)) == 1, os.listdir(snapshots)
    finally:
        for run in (app, again):
            if run:
                run.close()
        shutil.rmtree(app.home, ignore_errors=True)


@own_app
def test_a_plan_that_cannot_be_read_at_start_keeps_the_window_and_says_how_to_go_back(_, __):
    import sqlite3

    from x11_input import Keyboard

    def cut_in_half(path):
        os.truncate(path, os.path.getsize(path) // 2)

    def first_page_overwritten(path):
        with open(path, "r+b") as f:
            f.write(b"\x5a" * 4096)

    def folder_in_its_place(path):
        os.remove(path)
        os.mkdir(path)

    first = App()
    try:
        with sqlite3.connect(first.db_path) as db:
            now = int(time.time())
            db.executemany("INSERT INTO tasks (title, notes, sort_order, created_at, updated_at) VALUES (?, ?, ?, ?, ?)",
                           [(f"Task {i}", "x" * 500, i, now, now) for i in range(300)])
        first.keep_home = True
        first.close()
        with sqlite3.connect(first.db_path) as db:
            db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
        pristine = os.path.join(first.home, "pristine.sqlite")
        shutil.copyfile(first.db_path, pristine)
        for harm in (cut_in_half, first_page_overwritten, folder_in_its_place):
            for leftover in glob.glob(first.db_path + "*"):
                shutil.rmtree(leftover) if os.path.isdir(leftover) else os.remove(leftover)
            shutil.copyfile(pristine, first.db_path)
            harm(first.db_path)
            again = App(home=first.home)
            keyboard = Keyboard()
            try:
                # The window stays, with the dialog a damage found later shows.
                keyboard.focus_window("Your plan file is damaged", timeout=20)
                kind, text = again.invoke("plan_add_note", {"body": "lost?"})
                assert kind == "error" and text.startswith("Dayweaver can't save changes: the plan file "), (harm, text)
                assert "To start afresh without losing it" in text or "The newest good snapshot is" in text, text
                keyboard.key("Escape")
            finally:
                keyboard.close()
                again.close()
    finally:
        first.close()
        shutil.rmtree(first.home, ignore_errors=True)


@own_app
def test_a_write_made_while_the_start_check_reads_a_large_damaged_plan_waits_for_it(_, __):
    """A write the page makes while the start-up check is still reading a large plan waits for the
    check's answer: on a plan damaged near its end it is refused, never stored in the file."""
    import sqlite3

    from x11_input import Keyboard

    first = App()
    again = None
    try:
        with sqlite3.connect(first.db_path) as db:
            now = int(time.time())
            db.executemany("INSERT INTO tasks (title, notes, sort_order, created_at, updated_at) VALUES (?, ?, ?, ?, ?)",
                           [(f"Task {i}", "x" * 1000, i, now, now) for i in range(120_000)])
        first.keep_home = True
        first.close()
        with sqlite3.connect(first.db_path) as db:
            db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
        # Junk over pages near the end, which the check reaches last.
        size = os.path.getsize(first.db_path)
        with open(first.db_path, "r+b") as f:
            f.seek(size - 64 * 4096 + 100)
            f.write(b"\x5a" * 8192)

        again = App(home=first.home)
        # As soon as the page can call: the check of 120 MB is still running.
        kind, text = again.invoke("plan_add_note", {"body": "stored in a damaged file?"})
        assert kind == "error" and text.startswith("Dayweaver can't save changes: the plan file "), (kind, text)
        keyboard = Keyboard()
        try:
            keyboard.focus_window("Your plan file is damaged", timeout=30)
            keyboard.key("Escape")
        finally:
            keyboard.close()
    finally:
        for run in (first, again):
            if run:
                run.close()
        shutil.rmtree(first.home, ignore_errors=True)
