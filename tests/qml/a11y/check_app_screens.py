"""Starts the client under Xvfb with Qt's AT-SPI bridge on, against a devpanel of its own,
walks it through the way in and the account screens with its test bridge, and checks on
each screen that every control a person can meet has an accessible name."""
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

from check_a11y_tree import showing, start_xvfb, walk  # noqa: E402

# Roles a person operates; each needs a name to be told apart.
CONTROL_ROLES = {
    "push button", "toggle button", "check box", "radio button", "text", "password text", "entry",
    "combo box", "slider", "spin button", "link", "menu item", "page tab", "switch",
}
DEMO = ("demo@tessaro.test", "tessaro-demo")
APPEAR_SECONDS = 60


class Bridge:
    """The client's test bridge: one JSON request a line, answered in order."""

    def __init__(self, path):
        self._socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._socket.connect(path)
        self._socket.settimeout(90)
        self._pending = b""
        self._next = 1

    def request(self, **fields):
        fields["id"] = self._next
        self._next += 1
        self._socket.sendall(json.dumps(fields).encode() + b"\n")
        while True:
            while b"\n" not in self._pending:
                chunk = self._socket.recv(65536)
                if not chunk:
                    raise RuntimeError("the bridge closed the connection")
                self._pending += chunk
            line, self._pending = self._pending.split(b"\n", 1)
            answer = json.loads(line)
            if answer.get("id") == fields["id"]:
                if not answer.get("ok"):
                    raise RuntimeError(f"bridge {fields}: {answer.get('error')}")
                return answer

    def invoke(self, singleton, method, *args):
        return self.request(cmd="invoke", singleton=singleton, method=method, args=list(args))

    def wait(self, timeout_ms=30000, **target):
        return self.request(cmd="wait", timeoutMs=timeout_ms, **target)


def start_panel(binary, folder):
    log = open(os.path.join(folder, "panel.log"), "wb")
    panel = subprocess.Popen([binary, "--db", os.path.join(folder, "panel.sqlite"), "--listen", "127.0.0.1:0",
                              "--no-ip-lookup", "--no-speed-test", "--no-oauth", "--hash-cost", "min"],
                             stdout=subprocess.PIPE, stderr=log)
    line = panel.stdout.readline().decode()
    match = re.match(r"^tessaro-devpanel: api listening on (\S+)$", line.strip())
    if not match:
        panel.kill()
        sys.exit(f"the devpanel did not start: {line!r}")
    return panel, match.group(1)


def start_keyring(env):
    keyring = subprocess.Popen(["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                               env=env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    keyring.stdin.write(b"tessaro-test")
    keyring.stdin.close()
    subprocess.run(["gdbus", "wait", "--session", "--timeout", "30", "org.freedesktop.secrets"], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    return keyring


def profile_environment(folder, display, api):
    env = {k: v for k, v in os.environ.items()
           if k not in ("WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "SESSION_MANAGER", "XAUTHORITY")}
    home = os.path.join(folder, "home")
    for name, path in (("HOME", home), ("XDG_CONFIG_HOME", home + "/.config"), ("XDG_DATA_HOME", home + "/.local/share"),
                       ("XDG_STATE_HOME", home + "/.local/state"), ("XDG_CACHE_HOME", home + "/.cache")):
        os.makedirs(path, exist_ok=True)
        env[name] = path
    env.update(DISPLAY=display, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               QT_QUICK_BACKEND="software", QT_LOGGING_RULES="*.debug=false", TESSARO_REDUCED_MOTION="1",
               TESSARO_TEST_API_BASE_URL=api, TESSARO_TEST_IP_LOOKUP_URL="http://127.0.0.1:1/json",
               TESSARO_TEST_SPEED_TEST_URL="http://127.0.0.1:1",
               TESSARO_TEST_CONNECTIVITY_CHECK_URL="http://127.0.0.1:1/generate_204",
               # The Google button is checked too; nothing here signs in with it.
               TESSARO_TEST_GOOGLE_OAUTH_CLIENT_ID="tessaro-desktop.a11y-check")
    return env


def wait_for_socket(path, client):
    deadline = time.monotonic() + APPEAR_SECONDS
    while not os.path.exists(path):
        if client.poll() is not None or time.monotonic() > deadline:
            sys.exit("the client did not open its test bridge")
        time.sleep(0.1)


def find_app(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def unnamed_controls(app):
    """How many showing controls there are, and those without a name as (role, path of
    names) pairs. Qt 6.4 gives a password field no name of its own; the label just before
    it names it."""
    app.clear_cache()
    count = 0
    problems = []
    previous = None
    trail = []
    for node, depth in walk(app):
        del trail[depth:]
        role, name = node.get_role_name(), (node.get_name() or "").strip()
        trail.append(name or role)
        if role in CONTROL_ROLES and showing(node):
            count += 1
        if role in CONTROL_ROLES and not name and showing(node):
            labelled = role == "password text" and previous is not None and previous[0] == "label" and previous[1]
            if not labelled:
                problems.append((role, " / ".join(t for t in trail[:-1] if t)))
        previous = (role, name)
    return count, problems


def show(bridge, location, page, method="go"):
    bridge.invoke("Router", method, location)
    bridge.wait(path=page, property="visible", value=True)
    bridge.wait(path="routerView", property="busy", value=False)


def main():
    client_binary, panel_binary = sys.argv[1], sys.argv[2]
    if shutil.which("gnome-keyring-daemon") is None or shutil.which("gdbus") is None:
        print("SKIP: the keyring is missing (packages gnome-keyring libglib2.0-bin)", file=sys.stderr)
        return 77
    folder = tempfile.mkdtemp(prefix="tessaro-a11y-")
    run_dir = os.path.join(folder, "run")
    os.makedirs(run_dir, mode=0o700)
    xvfb, display = start_xvfb()
    panel, api = start_panel(panel_binary, folder)
    env = profile_environment(folder, display, api)
    env["XDG_RUNTIME_DIR"] = run_dir
    keyring = start_keyring(env)
    bridge_path = os.path.join(run_dir, "bridge.sock")
    client_log = open(os.path.join(folder, "client.log"), "wb")
    client = subprocess.Popen([client_binary, "--test-bridge", bridge_path], env=env, stdout=client_log,
                              stderr=subprocess.STDOUT)
    failures = []
    try:
        wait_for_socket(bridge_path, client)
        bridge = Bridge(bridge_path)
        Atspi.init()
        deadline = time.monotonic() + APPEAR_SECONDS
        app = find_app(client.pid)
        while app is None and time.monotonic() < deadline:
            time.sleep(0.2)
            app = find_app(client.pid)
        if app is None:
            print("FAIL: the client did not appear on the accessibility bus", file=sys.stderr)
            return 1

        def check(screen):
            count, problems = unnamed_controls(app)
            if count == 0:
                failures.append(f"{screen}: no control reached the accessibility tree")
            for role, where in problems:
                failures.append(f"{screen}: a {role} without a name (in {where or 'the window'})")
            print(f"{screen}: {count} controls, {len(problems)} without a name")

        bridge.wait(path="page:onboarding", property="visible", value=True)
        bridge.wait(path="routerView", property="busy", value=False)
        check("/onboarding")
        for location, page in (("/login", "page:login"), ("/register", "page:register")):
            show(bridge, location, page)
            check(location)

        bridge.invoke("AppState", "account.login", *DEMO)
        bridge.wait(singleton="AppState", property="session.loggedIn", value=True)
        show(bridge, "/home", "page:shell")
        for location, page in (("/profile", "page:profile"), ("/profile/edit", "page:profile-edit"),
                               ("/profile/devices", "page:profile-devices"),
                               ("/profile/delete-account", "page:profile-delete-account")):
            show(bridge, location, page)
            check(location)

        # An address still to be confirmed: the verification screen.
        bridge.invoke("AppState", "account.logout")
        bridge.wait(singleton="AppState", property="session.loggedIn", value=False)
        bridge.invoke("AppState", "account.registerAccount", "a11y@tessaro.test", "", "a-fine-password")
        bridge.wait(singleton="Router", property="path", value="/verify-email")
        bridge.wait(path="page:verify-email", property="visible", value=True)
        bridge.wait(path="routerView", property="busy", value=False)
        check("/verify-email")
    finally:
        client.terminate()
        client.wait()
        keyring.terminate()
        keyring.wait()
        panel.terminate()
        panel.wait()
        xvfb.terminate()
        xvfb.wait()
    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    if failures:
        print(f"logs in {folder}", file=sys.stderr)
        return 1
    shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
