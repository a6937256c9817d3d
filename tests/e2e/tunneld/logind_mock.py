#!/usr/bin/python3
"""Drives the mock logind (python3-dbusmock's template) on a private bus.

  logind_mock.py wait ADDRESS     waits until logind's name is on the bus (10 s at most)
  logind_mock.py resume ADDRESS   announces a sleep and then the resume (PrepareForSleep)
"""
import sys
import time

import dbus

NAME = "org.freedesktop.login1"
PATH = "/org/freedesktop/login1"


def main():
    command, address = sys.argv[1], sys.argv[2]
    bus = dbus.bus.BusConnection(address)
    deadline = time.monotonic() + 10
    while not bus.name_has_owner(NAME):
        if time.monotonic() > deadline:
            sys.exit("logind did not appear on the bus")
        time.sleep(0.02)
    if command == "wait":
        return
    if command != "resume":
        sys.exit("unknown command " + command)
    mock = dbus.Interface(bus.get_object(NAME, PATH), "org.freedesktop.DBus.Mock")
    for sleeping in (True, False):
        mock.EmitSignal("org.freedesktop.login1.Manager", "PrepareForSleep", "b", [dbus.Boolean(sleeping)])


if __name__ == "__main__":
    main()
