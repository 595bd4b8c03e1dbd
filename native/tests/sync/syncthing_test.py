#!/usr/bin/python3
"""Two computers, one plan, two real Syncthing daemons on this machine.

Each daemon is made with `syncthing generate` and its config.xml is rewritten before its first
start, so that nothing announces, discovers, relays, reports or upgrades, and every address is on
127.0.0.1; each knows the other by device id at its loopback address only. Both computers change
the plan while the daemons are stopped; once the daemons run, both plans must be the same table
for table within 30 seconds and follow the merge rules. Then one computer is killed (SIGKILL)
while it merges a long batch, and after a restart both must agree again, nothing lost or doubled.

Usage: syncthing_test.py SYNC_DRIVER
"""

import json
import os
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

DRIVER = sys.argv[1]
SYNCTHING = shutil.which("syncthing")
SHARED_TABLES = ["tasks", "task_files", "task_comments", "quick_notes", "plan_activity", "time_entries", "routines"]


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def set_text(parent, tag, text):
    element = parent.find(tag)
    if element is None:
        element = ET.SubElement(parent, tag)
    element.text = text


class Daemon:
    """One Syncthing home, configured before it ever starts."""

    def __init__(self, root, name, env):
        self.home = os.path.join(root, name + "-syncthing")
        self.name = name
        self.env = env
        self.gui_port = free_port()
        self.listen_port = free_port()
        self.process = None
        subprocess.run([SYNCTHING, "generate", "--home=" + self.home, "--no-default-folder"], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.config_path = os.path.join(self.home, "config.xml")
        tree = ET.parse(self.config_path)
        self.device_id = tree.getroot().find("device").get("id")

    def configure(self, folder, other):
        tree = ET.parse(self.config_path)
        root = tree.getroot()
        for element in root.findall("folder"):
            root.remove(element)
        for element in root.findall("device"):
            if element.get("id") != self.device_id:
                root.remove(element)
        me = root.find("device")
        for address in me.findall("address"):
            me.remove(address)
        ET.SubElement(me, "address").text = "tcp://127.0.0.1:%d" % self.listen_port
        peer = ET.SubElement(root, "device", {"id": other.device_id, "name": other.name, "compression": "metadata",
                                              "introducer": "false", "autoAcceptFolders": "false"})
        ET.SubElement(peer, "address").text = "tcp://127.0.0.1:%d" % other.listen_port
        shared = ET.Element("folder", {"id": "dayweaver", "label": "Dayweaver", "path": folder, "type": "sendreceive",
                                       "rescanIntervalS": "2", "fsWatcherEnabled": "true", "fsWatcherDelayS": "1",
                                       "ignorePerms": "false", "autoNormalize": "true"})
        ET.SubElement(shared, "device", {"id": self.device_id})
        ET.SubElement(shared, "device", {"id": other.device_id})
        root.insert(0, shared)
        gui = root.find("gui")
        gui.set("enabled", "true")
        gui.set("tls", "false")
        set_text(gui, "address", "127.0.0.1:%d" % self.gui_port)
        options = root.find("options")
        for tag in ["listenAddress", "globalAnnounceServer", "stunServer"]:
            for element in options.findall(tag):
                options.remove(element)
        ET.SubElement(options, "listenAddress").text = "tcp://127.0.0.1:%d" % self.listen_port
        for tag, text in [("globalAnnounceEnabled", "false"), ("localAnnounceEnabled", "false"),
                          ("relaysEnabled", "false"), ("natEnabled", "false"), ("urAccepted", "-1"),
                          ("urSeen", "3"), ("crashReportingEnabled", "false"), ("autoUpgradeIntervalH", "0"),
                          ("startBrowser", "false"), ("announceLANAddresses", "false"),
                          ("stunKeepaliveStartS", "0"), ("stunKeepaliveMinS", "0"), ("releasesURL", ""),
                          ("crashReportingURL", "http://127.0.0.1:9/"), ("urURL", "http://127.0.0.1:9/"),
                          ("relayReconnectIntervalM", "0")]:
            set_text(options, tag, text)
        tree.write(self.config_path)

    def start(self):
        self.process = subprocess.Popen(
            [SYNCTHING, "serve", "--home=" + self.home, "--no-browser", "--no-restart", "--no-upgrade"],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(self):
        if self.process is None:
            return
        os.kill(self.process.pid, signal.SIGTERM)
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            os.kill(self.process.pid, signal.SIGKILL)
            self.process.wait()
        self.process = None


class Computer:
    def __init__(self, root, name):
        self.name = name
        self.plan = os.path.join(root, name + ".sqlite")
        self.folder = os.path.join(root, name + "-folder")
        os.makedirs(self.folder)

    def run(self, *args, check=True):
        done = subprocess.run([DRIVER, self.plan, *map(str, args)], capture_output=True, text=True)
        if check and done.returncode != 0:
            raise AssertionError("%s %s: %s" % (self.name, " ".join(map(str, args)), done.stderr))
        return done.stdout

    def look(self):
        return json.loads(self.run("look"))

    def rows(self):
        db = sqlite3.connect("file:%s?mode=ro" % self.plan, uri=True)
        try:
            return {table: db.execute("SELECT * FROM %s ORDER BY id" % table).fetchall() for table in SHARED_TABLES}
        finally:
            db.close()

    def one(self, query):
        db = sqlite3.connect("file:%s?mode=ro" % self.plan, uri=True)
        try:
            return db.execute(query).fetchone()[0]
        finally:
            db.close()


def converge(desk, laptop, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        desk.look()
        laptop.look()
        if desk.rows() == laptop.rows() and all(c["in_step"] for c in desk.look()["computers"] + laptop.look()["computers"]):
            return time.monotonic()
        time.sleep(0.3)
    raise AssertionError("the two plans did not converge in %d s" % seconds)


def main():
    if SYNCTHING is None:
        sys.exit("syncthing is not installed (scripts/install-deps installs it)")
    root = tempfile.mkdtemp(prefix="dayweaver-syncthing-")
    env = dict(os.environ, HOME=root, STNOUPGRADE="1", STNODEFAULTFOLDER="1", STNOUPGRADECHECK="1",
               all_proxy="", http_proxy="", https_proxy="")
    daemons = []
    try:
        desk, laptop = Computer(root, "desk"), Computer(root, "laptop")
        desk.run("start")
        desk.run("copy", laptop.plan)
        a, b = Daemon(root, "desk", env), Daemon(root, "laptop", env)
        daemons = [a, b]
        a.configure(desk.folder, b)
        b.configure(laptop.folder, a)

        # The desk joins; the laptop joins once the daemons carried the desk's subfolder over, so
        # that it takes another slot of ids.
        desk.run("join", desk.folder, "desk")
        for daemon in daemons:
            daemon.start()
        deadline = time.monotonic() + 30
        while not os.listdir(laptop.folder) and time.monotonic() < deadline:
            time.sleep(0.2)
        assert os.listdir(laptop.folder), "Syncthing did not carry the desk's folder over"
        laptop.run("join", laptop.folder, "laptop")
        for daemon in daemons:
            daemon.stop()

        # Apart: the same task's title on one and its priority on the other, the same field on
        # both (the laptop's later), a delete on one and an edit on the other, a timer run on
        # each, the routine pass on each on the same day.
        report, bob, trip = 1, 2, 3
        today = time.strftime("%Y-%m-%d")
        desk.run("title", report, "Write the report")
        desk.run("notes", bob, "from the desk")
        desk.run("delete", trip)
        desk.run("timer", report)
        laptop.run("priority", report, "high")
        laptop.run("title", trip, "Plan the trip")
        laptop.run("timer", report)
        time.sleep(1.2)
        desk.run("timer", report)
        laptop.run("timer", report)
        laptop.run("notes", bob, "from the laptop, later")
        desk.run("routines", today)
        laptop.run("routines", today)
        desk.look()
        laptop.look()

        for daemon in daemons:
            daemon.start()
        started = time.monotonic()
        converge(desk, laptop, 30)
        print("converged in %.1f s" % (time.monotonic() - started))
        assert desk.one("SELECT title || '/' || priority FROM tasks WHERE id = %d" % report) == "Write the report/high"
        assert desk.one("SELECT notes FROM tasks WHERE id = %d" % bob) == "from the laptop, later"
        assert desk.one("SELECT COUNT(*) FROM tasks WHERE id = %d" % trip) == 0
        assert desk.one("SELECT COUNT(*) FROM time_entries WHERE task_id = %d" % report) == 2
        assert desk.one("SELECT tracked_seconds FROM tasks WHERE id = %d" % report) == desk.one(
            "SELECT SUM(ended_at - started_at) FROM time_entries WHERE task_id = %d" % report)
        assert desk.one("SELECT COUNT(*) FROM tasks WHERE routine_id IS NOT NULL") == 1
        assert desk.one("SELECT MAX(id) FROM tasks") < 2 ** 53

        # A change on one shows on the other within seconds, the daemons' own delay included.
        desk.run("title", bob, "Call Robert")
        desk.look()
        started = time.monotonic()
        while laptop.one("SELECT title FROM tasks WHERE id = %d" % bob) != "Call Robert":
            assert time.monotonic() - started < 15, "the laptop did not hear of the desk's change"
            laptop.look()
            time.sleep(0.2)
        print("one change carried over in %.1f s" % (time.monotonic() - started))

        # The laptop is killed while it merges a long batch; after a restart nothing is lost or
        # doubled.
        desk.run("many", bob, 3000)
        desk.look()
        files = lambda: sum(len(f) for _, _, f in os.walk(laptop.folder))
        before = files()
        deadline = time.monotonic() + 30
        while files() == before and time.monotonic() < deadline:
            time.sleep(0.2)
        time.sleep(1.0)
        merging = subprocess.Popen([DRIVER, laptop.plan, "look"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        os.kill(merging.pid, signal.SIGKILL)
        merging.wait()
        converge(desk, laptop, 30)
        assert laptop.one("SELECT notes FROM tasks WHERE id = %d" % bob) == "2999"
        # Every change merged once: each of the desk's 3,000 has its own entry in the laptop's
        # History, and the desk's files are all taken in.
        assert laptop.one("SELECT COUNT(*) FROM plan_journal WHERE source = 'computer' AND id > (SELECT MAX(id) FROM "
                          "plan_journal WHERE summary LIKE '%Call Robert%name%')") == 3000
        assert laptop.one("SELECT seq FROM sync_computers") == int(desk.one("SELECT value FROM sync_state WHERE key = 'seq'"))
        print("ok")
    finally:
        for daemon in daemons:
            daemon.stop()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
