#!/usr/bin/env python3
"""The caller's terminal for the pictures: a bare telnet client that
connects to the door, refuses every option the door offers, takes the
telnet commands out of what arrives and relays the rest to this terminal,
and sends this terminal's keys (raw) to the door.
Usage: telnet_caller.py HOST PORT"""
import os
import select
import socket
import sys
import termios
import time
import tty

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240


def strip_telnet(data, state, sock):
    """Returns the bytes of data that are not telnet commands, answering
    each negotiation with a refusal. state carries a command cut between reads."""
    out = bytearray()
    for byte in data:
        mode = state.get("mode")
        if mode is None:
            if byte == IAC:
                state["mode"] = "iac"
            else:
                out.append(byte)
        elif mode == "iac":
            if byte == IAC:
                out.append(IAC)
                state["mode"] = None
            elif byte in (DO, DONT, WILL, WONT):
                state["mode"] = byte
            elif byte == SB:
                state["mode"] = "sb"
            else:
                state["mode"] = None
        elif mode == "sb":
            if byte == IAC:
                state["mode"] = "sb-iac"
        elif mode == "sb-iac":
            state["mode"] = None if byte == SE else "sb"
        else:
            answer = WONT if mode in (DO, DONT) else DONT
            sock.sendall(bytes([IAC, answer, byte]))
            state["mode"] = None
    return bytes(out)


def main():
    # The door may not be listening yet: try for ten seconds.
    deadline = time.monotonic() + 10
    while True:
        try:
            sock = socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=10)
            break
        except ConnectionRefusedError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.1)
    sock.settimeout(None)
    saved = termios.tcgetattr(0)
    tty.setraw(0)
    state = {}
    try:
        while True:
            ready, _, _ = select.select([sock, 0], [], [])
            if sock in ready:
                data = sock.recv(4096)
                if not data:
                    break
                os.write(1, strip_telnet(data, state, sock))
            if 0 in ready:
                keys = os.read(0, 64)
                if not keys:
                    break
                sock.sendall(keys.replace(b"\xff", b"\xff\xff"))
    finally:
        termios.tcsetattr(0, termios.TCSADRAIN, saved)


if __name__ == "__main__":
    main()
