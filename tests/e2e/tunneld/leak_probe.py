#!/usr/bin/env python3
"""Sends one packet of each kind given and returns at once (nothing waits for an answer).

usage: leak_probe.py KIND:ADDRESS[:PORT]...
  KIND: udp, tcp (a connection attempt), icmp, icmp6, dhcp (from port 68 to 67),
        dhcp-broadcast (from port 68 to 255.255.255.255, out of the device named in place of
        the address)
A send the firewall refuses is not an error: whether anything arrived is the observer's call.
"""
import socket
import sys


def family(address):
    return socket.AF_INET6 if ":" in address else socket.AF_INET


def send(kind, rest):
    if kind in ("icmp", "icmp6"):
        address = rest
        if kind == "icmp":
            s = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
            packet = bytes([8, 0, 0xF7, 0xFE, 0, 1, 0, 0])  # echo request, checksum precomputed
        else:
            s = socket.socket(socket.AF_INET6, socket.SOCK_RAW, socket.IPPROTO_ICMPV6)
            packet = bytes([128, 0, 0, 0, 0, 1, 0, 0])  # the kernel fills the checksum
        s.sendto(packet, (address, 0))
        return s
    address, port = rest.rsplit(":", 1)
    if kind == "udp":
        s = socket.socket(family(address), socket.SOCK_DGRAM)
        s.sendto(b"leak probe", (address, int(port)))
        return s
    if kind in ("dhcp", "dhcp-broadcast"):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        if kind == "dhcp-broadcast":
            # As a DHCP client finding a server: to everyone on one link.
            s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_BINDTODEVICE, address.encode())
            address = "255.255.255.255"
        s.bind(("0.0.0.0", 68))
        s.sendto(b"leak probe", (address, int(port)))
        return s
    if kind == "tcp":
        s = socket.socket(family(address), socket.SOCK_STREAM)
        s.setblocking(False)
        s.connect_ex((address, int(port)))
        return s
    raise SystemExit("unknown probe kind " + kind)


sockets = []
for spec in sys.argv[1:]:
    kind, rest = spec.split(":", 1)
    try:
        sockets.append(send(kind, rest))
    except OSError:
        pass  # refused locally (the firewall says EPERM); the observer sees nothing
