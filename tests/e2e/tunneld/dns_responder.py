#!/usr/bin/env python3
"""A tiny authoritative DNS responder for the end-to-end tests (standard library only).

usage: dns_responder.py LISTEN_ADDRESS NAME ANSWER_FILE READY_FILE

Answers A questions for NAME with the IPv4 address written in ANSWER_FILE (read again for
every question, so the test can move the name), AAAA questions for NAME with no record,
and anything else with NXDOMAIN. Prints one line per question: the asker's address, the
type and the name. Touches READY_FILE once it listens.
"""
import socket
import struct
import sys


def question_of(message):
    """(name, type, end offset) of the first question, or None when unreadable."""
    labels, offset = [], 12
    while True:
        if offset >= len(message):
            return None
        length = message[offset]
        if length == 0:
            offset += 1
            break
        if length > 63 or offset + 1 + length > len(message):
            return None
        labels.append(message[offset + 1:offset + 1 + length].decode("ascii", "replace").lower())
        offset += 1 + length
    if offset + 4 > len(message):
        return None
    qtype, = struct.unpack(">H", message[offset:offset + 2])
    return ".".join(labels), qtype, offset + 4


def main():
    listen, name, answer_file, ready_file = sys.argv[1:5]
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind((listen, 53))
    open(ready_file, "w").close()
    while True:
        message, asker = sock.recvfrom(4096)
        if len(message) < 12:
            continue
        question = question_of(message)
        if question is None:
            continue
        qname, qtype, end = question
        print(asker[0], qtype, qname, flush=True)
        ident = message[:2]
        records = b""
        rcode = 0
        if qname != name.lower():
            rcode = 3
        elif qtype == 1:
            with open(answer_file) as f:
                address = socket.inet_aton(f.read().strip())
            records = b"\xc0\x0c" + struct.pack(">HHIH", 1, 1, 1, 4) + address
        flags = 0x8400 | 0x0100 | rcode  # answer, authoritative, recursion desired echoed
        header = ident + struct.pack(">HHHHH", flags, 1, 1 if records else 0, 0, 0)
        sock.sendto(header + message[12:end] + records, asker)


if __name__ == "__main__":
    main()
