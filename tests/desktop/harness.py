"""The desktop end-to-end harness: starts the real app under WebKitWebDriver with its own home and
data folders, talks to the page and to the fake notification server. Test modules (cases_*.py)
import what they need from here; e2e.py finds and runs them.

A test is a function named test_* taking (app, notifications): `app` is a fresh App for the test,
closed afterwards. A test that starts the app itself (or not at all) is marked @own_app and gets
None for `app`.

Tests wait for things, never for a time: what the page shows is waited for inside the page
(App.wait_until, App.wait_for_text); what lies outside it (a file, a process, a row in the
database, a fake server's record) through poll_until.
"""

import base64
import json
import os
import shutil
import socket
import sqlite3
import ssl
import subprocess
import tempfile
import threading
import time
import urllib.error
import urllib.request
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from typing import NamedTuple

import dbus
import dbusmock

# e2e.py sets the build folder before any test module is imported.
BUILD = os.path.abspath(os.environ.get("DAYWEAVER_E2E_BUILD", "build"))
APP = os.path.join(BUILD, "dayweaver")
ARTIFACTS = os.path.join(BUILD, "test-artifacts")
DATA_FOLDER = "com.harrowly.dayweaver"
SESSION_TIMEOUT = 30  # seconds; a binary that dies before connecting leaves the request hanging


def poll_until(condition, timeout, failure=None, interval=0.05):
    """Calls `condition` until it answers something true, and answers that. Once `timeout` seconds
    have passed it fails with `failure` (a text, or a function answering one, called then), or
    without one answers the last false answer, for a wait whose outcome is looked at afterwards.
    Between calls it sleeps `interval` seconds: that paces the polling, the condition is the wait."""
    deadline = time.monotonic() + timeout
    while True:
        answer = condition()
        if answer or time.monotonic() >= deadline:
            break
        time.sleep(interval)
    if answer or failure is None:
        return answer
    raise AssertionError(failure() if callable(failure) else failure)


class Request(NamedTuple):
    method: str
    path: str
    body: bytes


class LoopbackService:
    """An HTTP server on 127.0.0.1 for the app to talk to, on a thread of its own until stop().
    `respond(request)` answers each Request with (status, content type, body bytes); every request
    is kept in `requests`, in the order they came. With `tls` (certificate and key files) it speaks
    HTTPS."""

    def __init__(self, respond, tls=None):
        self.requests = []
        service = self

        class Handler(BaseHTTPRequestHandler):
            def answer(self):
                request = Request(self.command, self.path, self.rfile.read(int(self.headers.get("Content-Length") or 0)))
                service.requests.append(request)
                status, content_type, body = respond(request)
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            do_GET = do_POST = answer

            def log_message(self, *args):
                pass

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        if tls:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*tls)
            self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.scheme = "https" if tls else "http"
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def url(self, host="127.0.0.1"):
        return f"{self.scheme}://{host}:{self.port}"

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class FakeAssistantService(LoopbackService):
    """A loopback stand-in for the AI service: answers each request with `answer(request's JSON)`
    as JSON. With `held`, each answer waits until release() (or 20 s); `received` is set once a
    request has come in."""

    def __init__(self, answer, held=False):
        self.received = threading.Event()
        self.released = threading.Event()
        if not held:
            self.released.set()

        def respond(request):
            body = json.loads(request.body)
            self.received.set()
            self.released.wait(20)
            return 200, "application/json", json.dumps(answer(body)).encode()

        super().__init__(respond)

    def asked(self):
        """Every request so far as (path, JSON body)."""
        return [(request.path, json.loads(request.body)) for request in self.requests]

    def release(self):
        self.released.set()

    def stop(self):
        self.release()
        super().stop()


class StartupTrace:
    """The start-up milestones a program prints on standard error with DAYWEAVER_TRACE_STARTUP=1
    ("startup <ms> <name>"), read on a thread of their own as they come: `milestones` maps each
    name to the milliseconds since the process started of its first report."""

    def __init__(self, stream):
        self.milestones = {}

        def read():
            for line in stream:
                words = line.split()
                if len(words) == 3 and words[0] == "startup":
                    self.milestones.setdefault(words[2], float(words[1]))

        threading.Thread(target=read, daemon=True).start()


def start_traced(argv, env):
    """Starts `argv` as a launcher would, in `env` with the start-up trace on: answers the process
    and its StartupTrace."""
    process = subprocess.Popen(argv, env=dict(env, DAYWEAVER_TRACE_STARTUP="1"), stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
    return process, StartupTrace(process.stderr)


def descendants(root):
    """Every process below `root`, however deep."""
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
    found, pending = [], [root]
    while pending:
        for child in children.get(pending.pop(), []):
            found.append(child)
            pending.append(child)
    return found


def end_app(process, home, timeout=10):
    """Ends `process` (the app, or the WebDriver that started it) and waits for every process
    started with `home` as its home folder to end too: WebKit's processes outlive the app by a
    moment, some no longer below it, and may still write into the folder (dconf's cache)."""
    process.terminate()
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    marker = f"HOME={home}\0".encode()

    def running():
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open(f"/proc/{pid}/environ", "rb") as f:
                    if marker in f.read():
                        return True
            except OSError:
                continue
        return False

    poll_until(lambda: not running(), timeout)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WebDriverError(Exception):
    pass


class App:
    """One run of the app under WebKitWebDriver, with its own home and data folders."""

    def __init__(self, home=None, env=None, binary=None):
        """Starts the app (or `binary`); with `home`, on the folders of an earlier run (which keeps
        them)."""
        self.keep_home = home is not None
        self.home = home or tempfile.mkdtemp(prefix="dayweaver-e2e-")
        self.data_home = os.path.join(self.home, "data")
        os.makedirs(self.data_home, exist_ok=True)
        self.db_path = os.path.join(self.data_home, DATA_FOLDER, "dayweaver.sqlite")
        env = dict(os.environ, HOME=self.home, XDG_DATA_HOME=self.data_home, XDG_CACHE_HOME=os.path.join(self.home, "cache"),
                   XDG_CONFIG_HOME=os.path.join(self.home, "config"), NO_AT_BRIDGE="1", **(env or {}))
        self.port = free_port()
        self.driver = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"], env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.session = None
        self._wait_for_driver()
        answer = self.request("POST", "/session", {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": binary or APP, "args": ["--automation"]}}}}, timeout=SESSION_TIMEOUT)
        self.session = answer["sessionId"]
        # The app opens its database while WebKit's processes start: a test that writes to the
        # file first waits for it.
        poll_until(self._schema_ready, SESSION_TIMEOUT, interval=0.02)

    def _schema_ready(self):
        """Whether the app has created its database and brought the schema up to date (it marks
        the file's user_version then)."""
        if not os.path.exists(self.db_path):
            return False
        try:
            with sqlite3.connect(f"file:{self.db_path}?mode=ro", uri=True, timeout=1) as db:
                return db.execute("PRAGMA user_version").fetchone()[0] >= 1
        except sqlite3.Error:
            return False

    def _wait_for_driver(self):
        def listening():
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                    return True
            except OSError:
                return False

        poll_until(listening, 10, f"WebKitWebDriver did not listen on port {self.port} within 10 s", interval=0.02)

    def request(self, method, path, body=None, timeout=20):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as response:
                return json.loads(response.read())["value"]
        except urllib.error.HTTPError as error:
            value = json.loads(error.read()).get("value", {})
            raise WebDriverError(f"{value.get('error')}: {value.get('message')}") from None

    def s(self, path):
        return f"/session/{self.session}{path}"

    def run_async(self, body, *args, timeout=20):
        """Runs `body` as an async function in the page with `args`; answers what it returns."""
        script = ("const done = arguments[arguments.length - 1];"
                  f"(async (...args) => {{ {body} }})(...Array.from(arguments).slice(0, -1))"
                  ".then(value => done({ok: value === undefined ? null : value}), error => done({error: String(error)}));")
        self.request("POST", self.s("/timeouts"), {"script": timeout * 1000})
        answer = self.request("POST", self.s("/execute/async"), {"script": script, "args": list(args)}, timeout=timeout + 5)
        if "error" in answer:
            raise AssertionError(f"page script failed: {answer['error']}")
        return answer["ok"]

    def invoke(self, command, args=None):
        """Calls a command over the bridge; answers ("ok", value) or ("error", text)."""
        return tuple(self.run_async(
            "try { return ['ok', await window.__DAYWEAVER__.invoke(args[0], args[1])]; }"
            " catch (e) { return ['error', typeof e === 'string' ? e : 'not a text: ' + String(e)]; }",
            command, args if args is not None else {}))

    def element(self, selector, using="xpath"):
        """The WebDriver reference of the first element `selector` finds."""
        found = self.request("POST", self.s("/element"), {"using": using, "value": selector})
        return next(iter(found.values()))

    def click(self, selector, using="xpath"):
        """Clicks the element as a person would, once what is moving in has stopped: a click
        during an entrance (a toast sliding in) lands where the element was, beside it or on
        nothing. Endless animations (spinners) are not waited for."""
        self.run_async(
            "const arriving = document.getAnimations().filter(a =>"
            "  a.playState === 'running' && a.effect && a.effect.getComputedTiming().endTime !== Infinity);"
            "await Promise.all(arriving.map(a => a.finished.catch(() => null)));")
        self.request("POST", self.s(f"/element/{self.element(selector, using)}/click"), {})

    def wait_for_text(self, text, timeout=15):
        """Waits, inside the page, until the document shows `text`."""
        return self.run_async(
            "const want = args[0];"
            "if (document.body && document.body.innerText.includes(want)) return true;"
            "return await new Promise(resolve => new MutationObserver((_, observer) => {"
            "  if (document.body.innerText.includes(want)) { observer.disconnect(); resolve(true); }"
            "}).observe(document, {subtree: true, childList: true, characterData: true}));",
            text, timeout=timeout)

    def wait_until(self, condition, timeout=15):
        """Waits, inside the page, until the expression `condition` is true, checking it on every
        drawn frame."""
        return self.run_async(
            f"const check = () => ({condition});"
            "while (!check()) await new Promise(resolve => requestAnimationFrame(resolve));"
            "return true;", timeout=timeout)

    def screenshot(self):
        """A PNG of the page as the window shows it.

        The app draws in software, and WebKit then answers a screenshot after the next frame it
        presents: on a page with nothing moving that frame never comes. A one-pixel element that
        changes on every frame keeps frames coming while the screenshot is taken."""
        self.run_async(
            "const tick = document.createElement('div');"
            "tick.id = 'e2e-frame-tick';"
            "tick.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;opacity:0.01;pointer-events:none';"
            "document.body.append(tick);"
            "let n = 0;"
            "const step = () => { if (!tick.isConnected) return; tick.style.transform = `translateX(${n++ % 2}px)`;"
            "  requestAnimationFrame(step); };"
            "requestAnimationFrame(step);")
        try:
            return base64.b64decode(self.request("GET", self.s("/screenshot")))
        finally:
            self.run_async("document.getElementById('e2e-frame-tick')?.remove();")

    def close(self):
        if self.driver.poll() is not None:
            return
        try:
            if self.session:
                session, self.session = self.session, None
                self.request("DELETE", f"/session/{session}", timeout=10)
        finally:
            end_app(self.driver, self.home)
            if not self.keep_home:
                shutil.rmtree(self.home, ignore_errors=True)


class Notifications:
    """The fake notification server on the private session bus."""

    def __init__(self):
        self.server, self.obj = dbusmock.DBusTestCase.spawn_server_template("notification_daemon", {}, stdout=subprocess.DEVNULL)
        self.mock = dbus.Interface(self.obj, dbusmock.MOCK_IFACE)

    def shown(self):
        """Every Notify call so far as (summary, body)."""
        return [(str(args[3]), str(args[4])) for _, args in self.mock.GetMethodCalls("Notify")]

    def clear(self):
        self.mock.ClearCalls()

    def stop(self):
        self.server.terminate()
        self.server.wait()


def own_app(test):
    """Marks a test that starts the app itself, or does not start it at all."""
    test.own_app = True
    return test
