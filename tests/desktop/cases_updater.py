"""Updating itself: a copy of the app built with a test key finds a newer signed build of itself on
a loopback HTTPS server, installs it through the page's "Update and restart", and the new version
starts. The key, the certificate authority and the server are made here; only the test builds
(dayweaver-e2e-current and -next) read them from the environment."""

import base64
import json
import os
import shutil
import subprocess
import tarfile
import tempfile

from harness import BUILD, App, LoopbackService, own_app, poll_until


# The two test builds differ only in their version: the next one has the patch number raised.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "native", "shell.json")) as f:
    CURRENT_VERSION = json.load(f)["version"]
_major, _minor, _patch = CURRENT_VERSION.split(".")
NEXT_VERSION = f"{_major}.{_minor}.{int(_patch) + 1}"


class ReleaseSite:
    """A loopback HTTPS server with latest.json and one signed update archive."""

    def __init__(self, folder, manifest):
        self.folder = folder
        run = lambda *args: subprocess.run(args, check=True, capture_output=True, cwd=folder)
        ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
        run("openssl", "req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Test CA",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign")
        run("openssl", "req", *ec, "-keyout", "leaf.key", "-out", "leaf.csr", "-subj", "/CN=localhost")
        with open(os.path.join(folder, "leaf.ext"), "w") as f:
            f.write("subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n")
        run("openssl", "x509", "-req", "-in", "leaf.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "leaf.pem", "-days", "2", "-extfile", "leaf.ext")
        files = {"/latest.json": ("application/json", lambda: manifest().encode()),
                 "/update.tar": ("application/x-tar", lambda: open(os.path.join(folder, "update.tar"), "rb").read())}

        def respond(request):
            if request.path not in files:
                return 404, "text/plain", b"not found"
            content_type, body = files[request.path]
            return 200, content_type, body()

        self.server = LoopbackService(respond, tls=(os.path.join(folder, "leaf.pem"), os.path.join(folder, "leaf.key")))
        self.url = self.server.url("localhost")

    def stop(self):
        self.server.stop()


def relaunched_process(executable, timeout=60):
    """The pid of a process running `executable` with the update marker, once there is one."""
    def found():
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    args = f.read().split(b"\0")
            except OSError:
                continue
            if args and args[0] == executable.encode() and b"--updated" in args:
                return int(pid)
        return None

    return poll_until(found, timeout, "the app did not restart after installing the update", interval=0.1)


@own_app
def test_update_and_restart_installs_the_newer_signed_build(_, __):
    folder = tempfile.mkdtemp(prefix="dayweaver-e2e-update-")
    site = None
    app = None
    try:
        # The installed copy: the current build and its two shell modules in a folder of their own.
        installed = os.path.join(folder, "app")
        os.makedirs(installed)
        executable = os.path.join(installed, "dayweaver")
        shutil.copy2(os.path.join(BUILD, "dayweaver-e2e-current"), executable)
        shutil.copy2(os.path.join(BUILD, "libdayweaver_shell.so"), installed)
        shutil.copy2(os.path.join(BUILD, "libdayweaver_boot.so"), installed)

        # The release: the next build, signed with a key made now.
        subprocess.run(["minisign", "-G", "-W", "-p", "key.pub", "-s", "key.sec"], check=True, capture_output=True, cwd=folder)
        with tarfile.open(os.path.join(folder, "update.tar"), "w", format=tarfile.USTAR_FORMAT) as archive:
            archive.add(os.path.join(BUILD, "dayweaver-e2e-next"), "dayweaver")
            archive.add(os.path.join(BUILD, "libdayweaver_shell.so"), "libdayweaver_shell.so")
            archive.add(os.path.join(BUILD, "libdayweaver_boot.so"), "libdayweaver_boot.so")
        version = NEXT_VERSION
        subprocess.run(["minisign", "-S", "-s", "key.sec", "-m", "update.tar", "-t", f"version:{version} file:update.tar"],
                       check=True, capture_output=True, cwd=folder)
        signature = base64.b64encode(open(os.path.join(folder, "update.tar.minisig"), "rb").read()).decode()
        site = ReleaseSite(folder, lambda: json.dumps({
            "version": version, "notes": "Faster start.\nMore.", "pub_date": "2026-12-15T10:00:00Z",
            "platforms": {"linux-x86_64": {"url": f"{site.url}/update.tar", "signature": signature}}}))

        env = {"DAYWEAVER_E2E_UPDATER_ENDPOINT": f"{site.url}/latest.json",
               "DAYWEAVER_E2E_UPDATER_PUBKEY": base64.b64encode(open(os.path.join(folder, "key.pub"), "rb").read()).decode(),
               "DAYWEAVER_E2E_UPDATER_CA": os.path.join(folder, "ca.pem")}
        app = App(env=env, binary=executable)
        assert app.invoke("app_version", {}) == ("ok", CURRENT_VERSION)
        # The automatic check offers the update a few seconds after the start.
        assert app.wait_for_text(f"Dayweaver {version} is available", timeout=30)
        assert app.wait_for_text("Faster start.")
        app.click("//button[normalize-space()='Update and restart']")

        # The app replaced itself and started again, from the same path, with the marker.
        pid = relaunched_process(executable)
        with open(executable, "rb") as new, open(os.path.join(BUILD, "dayweaver-e2e-next"), "rb") as expected:
            assert new.read() == expected.read()
        assert sorted(os.listdir(installed)) == ["dayweaver", "libdayweaver_boot.so", "libdayweaver_shell.so"]
        os.kill(pid, 15)
        app.close()
        app = None

        # The new version starts, and the page reports it; it is up to date now.
        app = App(env=env, binary=executable)
        assert app.invoke("app_version", {}) == ("ok", version)
        assert app.invoke("updater_check", {}) == ("ok", None)
    finally:
        if app:
            app.close()
        if site:
            site.stop()
        shutil.rmtree(folder, ignore_errors=True)
