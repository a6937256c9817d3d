"""Starts the widget gallery under Xvfb with Qt's AT-SPI bridge on and checks that each
control appears in the accessibility tree with its role and name."""
import os
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

EXPECTED = [
    ("push button", "Continue"),
    ("push button", "Retry"),
    ("push button", "Delete"),
    ("push button", "Saving"),
    ("push button", "Cancel"),
    ("push button", "Sign out"),
    ("push button", "Minimize"),
    ("push button", "Refresh"),
    ("push button", "VPN"),
    ("push button", "Speed"),
    ("push button", "Network"),
    ("push button", "Connect"),
    ("push button", "Show password"),
    ("text", "Email"),
    # Qt 6.4 gives a password field no name; its label is the text just before it.
    ("label", "Password"),
    ("password text", ""),
    ("alert", "At least 8 characters"),
    ("image", "Ada Lovelace"),
]
# How long the gallery may take to show up on the bus (it is a fresh process).
APPEAR_SECONDS = 30


def start_xvfb():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    display = b""
    with os.fdopen(read, "rb") as pipe:
        while not display.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                break
            display += chunk
    if not display.strip():
        xvfb.kill()
        sys.exit("Xvfb did not report a display")
    return xvfb, ":" + display.decode().strip()


def showing(node):
    return node.get_state_set().contains(Atspi.StateType.SHOWING)


def walk(node, depth=0):
    """The nodes a person can meet: hidden controls (a reveal button of a plain field, an
    empty error line) stay in Qt's tree with the showing state off."""
    yield node, depth
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None and showing(child):
            yield from walk(child, depth + 1)


def find_gallery():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None:
            continue
        for node, _ in walk(app):
            if node.get_name() == "Widget gallery":
                return app
    return None


def main():
    gallery_binary = sys.argv[1]
    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               QT_QUICK_BACKEND="software", QT_LOGGING_RULES="*.debug=false")
    gallery = subprocess.Popen([gallery_binary], env=env)
    try:
        Atspi.init()
        deadline = time.monotonic() + APPEAR_SECONDS
        app = None
        while app is None and time.monotonic() < deadline and gallery.poll() is None:
            app = find_gallery()
            if app is None:
                time.sleep(0.2)
        if app is None:
            print("FAIL: the gallery did not appear on the accessibility bus", file=sys.stderr)
            return 1
        seen = []
        for node, depth in walk(app):
            role, name = node.get_role_name(), node.get_name()
            print(f"{'  ' * depth}{role}: {name!r} {node.get_description()!r}")
            seen.append((role, name))
        missing = [entry for entry in EXPECTED if entry not in seen]
        for role, name in missing:
            print(f"FAIL: no {role} named {name!r} in the tree", file=sys.stderr)
        return 1 if missing else 0
    finally:
        gallery.terminate()
        gallery.wait()
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    sys.exit(main())
