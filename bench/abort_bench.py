#!/usr/bin/env python3
"""Ctrl-K at line 300 of a 4000-line screen, on every kind of line.

Starts the door in list mode on a socketpair, TCP on loopback (plain and
telnet), a pipe pair (stdio) and a pty, reads the caller's side as fast as
it can and presses the abort key as soon as line 300 has arrived. Prints,
per kind of line, how many lines of the screen still arrived after line
300 (what came in the same read as line 300 counts too), how many bytes
arrived after the key was sent, and whether the any-key prompt after the
screen then waited for a key. --read and --pause make a slower caller, one
whose terminal takes so many bytes a read and then draws them for so many
microseconds. With --slow it also reads a 1 MiB screen at
240 bytes a second for 80 s on each line and tells whether the door kept
the call and what still came after a Ctrl-K then.

Figures come from this program only; no test times anything.
"""

import argparse
import os
import pty
import select
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import tty

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
from door_bench import door_sys  # noqa: E402

ANY_KEY = b"Press [Any Key] To Continue "
CLOSING = b"That Concludes"
CNF = "drop\r\nBench BBS\r\n0\r\n4\r\n3E8\r\n0\r\nLIST\r\n0\r\n0\r\n"
KINDS = ["socketpair", "tcp", "telnet", "stdio", "pty"]


def screen_line(number):
    return b"line %d: the quick brown fox jumps over\r\n" % number


def make_node(root, lines):
    """List mode: the welcome, then one screen of `lines` lines (about
    43 bytes each, 4000 of them some 170 KB), no paging."""
    node = tempfile.mkdtemp(dir=root)
    os.makedirs(node + "/drop")
    with open(node + "/TAVMER.CNF", "w") as f:
        f.write(CNF)
    with open(node + "/drop/DOOR.SYS", "w") as f:
        f.write(door_sys())
    with open(node + "/welcome", "wb") as f:
        f.write(b"{Welcome\r\n")
    with open(node + "/screen1", "wb") as f:
        f.write(b"{" + b"".join(screen_line(i) for i in range(lines)))
    with open(node + "/LIST", "w") as f:
        f.write("screen1 9\r\n")
    return node


class Call:
    """The door on one kind of line; the test holds the caller's end."""

    def __init__(self, binary, node, kind):
        env = dict(os.environ)
        env.pop("TERM", None)
        quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL, env=env, cwd=node)
        self.keep = []
        if kind == "socketpair":
            mine, door = socket.socketpair()
            self.proc = self.start([binary, "--line=fd:3"], door.fileno(), quiet)
            door.close()
            self.keep.append(mine)
            self.read_fd = self.write_fd = mine.fileno()
        elif kind in ("tcp", "telnet"):
            listener = socket.socket()
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            mine = socket.create_connection(listener.getsockname())
            door, _ = listener.accept()
            listener.close()
            args = [binary, "--line=fd:3"] + (["--telnet"] if kind == "telnet" else [])
            self.proc = self.start(args, door.fileno(), quiet)
            door.close()
            self.keep.append(mine)
            self.read_fd = self.write_fd = mine.fileno()
        elif kind == "stdio":
            to_door, to_write = os.pipe()
            from_read, from_door = os.pipe()
            quiet.update(stdin=to_door, stdout=from_door)
            self.proc = subprocess.Popen([binary, "--line=stdio"], **quiet)
            os.close(to_door)
            os.close(from_door)
            self.read_fd, self.write_fd = from_read, to_write
        elif kind == "pty":
            master, slave = pty.openpty()
            tty.setraw(slave)
            tty.setraw(master)
            self.proc = self.start([binary, "--line=fd:3"], slave, quiet)
            os.close(slave)
            self.read_fd = self.write_fd = master
        self.got = bytearray()
        self.most = 65536
        self.pause = 0.0

    @staticmethod
    def start(args, fd, quiet):
        return subprocess.Popen(args, pass_fds=[fd, 3], preexec_fn=lambda: os.dup2(fd, 3),
                                **quiet)

    def read(self, wait, most=0):
        ready, _, _ = select.select([self.read_fd], [], [], wait)
        if not ready:
            return True
        try:
            chunk = os.read(self.read_fd, most or self.most)
        except OSError:
            chunk = b""
        self.got += chunk
        if self.pause and not most:
            time.sleep(self.pause)
        return bool(chunk)

    def until(self, needle, start=0, limit=60.0):
        deadline = time.monotonic() + limit
        while True:
            at = self.got.find(needle, start)
            if at >= 0:
                return at
            start = max(start, len(self.got) - len(needle))
            left = deadline - time.monotonic()
            if left <= 0 or not self.read(left):
                return -1

    def read_for(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and self.read(max(deadline - time.monotonic(), 0)):
            pass

    def send(self, data):
        os.write(self.write_fd, data)

    def close(self):
        self.proc.kill()
        self.proc.wait()
        for sock in self.keep:
            sock.close()
        for fd in {self.read_fd, self.write_fd}:
            if not self.keep:
                try:
                    os.close(fd)
                except OSError:
                    pass


def abort_run(binary, root, kind, key, at_line, most, pause):
    node = make_node(root, 4000)
    call = Call(binary, node, kind)
    call.most, call.pause = most, pause
    try:
        if call.until(ANY_KEY) < 0:
            return None
        mark = len(call.got)
        call.send(b" ")
        needle = screen_line(at_line)
        at = call.until(needle, mark)
        if at < 0:
            return None
        call.send(key)
        sent_at = len(call.got)
        key_at = at + len(needle)
        prompt = call.until(ANY_KEY, key_at)
        if prompt < 0:
            return None
        after = bytes(call.got[key_at:prompt])
        call.read_for(1.0)
        return {"lines": after.count(b": the quick brown fox"), "bytes": len(after),
                "after_key": max(prompt - sent_at, 0),
                "waited": CLOSING not in call.got[prompt:]}
    finally:
        call.close()
        shutil.rmtree(node, ignore_errors=True)


def slow_run(binary, root, kind, seconds):
    node = make_node(root, 25000)  # about 1 MiB
    call = Call(binary, node, kind)
    try:
        if call.until(ANY_KEY) < 0:
            return "no prompt"
        call.send(b" ")
        started = time.monotonic()
        mark = len(call.got)
        while time.monotonic() - started < seconds:
            if call.proc.poll() is not None:
                return "hung up (errorlevel %d) after %.0f s, %d bytes read" % (
                    call.proc.returncode, time.monotonic() - started, len(call.got) - mark)
            slot = time.monotonic() + 0.1
            call.read(0, 24)
            time.sleep(max(slot - time.monotonic(), 0))
        read = len(call.got) - mark
        sent_at = len(call.got)
        call.send(b"\x0b")
        prompt = call.until(ANY_KEY, sent_at, 30)
        tail = "no prompt within 30 s" if prompt < 0 else "%d bytes" % (prompt - sent_at)
        return "kept the call %.0f s, %d bytes read; after Ctrl-K %s before the prompt" % (
            seconds, read, tail)
    finally:
        call.close()
        shutil.rmtree(node, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default="build-release/tavmer")
    parser.add_argument("--kinds", default=",".join(KINDS))
    parser.add_argument("--runs", type=int, default=5, help="runs per line; medians are shown")
    parser.add_argument("--key", choices=["ctrl-k", "ctrl-x"], default="ctrl-k")
    parser.add_argument("--at", type=int, default=300, help="the line the key follows")
    parser.add_argument("--read", type=int, default=65536, help="most bytes the caller reads at once")
    parser.add_argument("--pause", type=float, default=0,
                        help="microseconds the caller spends on each read")
    parser.add_argument("--slow", type=float, default=0,
                        help="seconds of a 240 B/s reader per line (0: none)")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    key = b"\x0b" if args.key == "ctrl-k" else b"\x18"
    kinds = args.kinds.split(",")
    root = tempfile.mkdtemp(prefix="tavmer-abort-")
    try:
        print("| line | lines after line %d (min/median/max) | bytes after the key was sent "
              "(min/median/max) | prompt waited |" % args.at)
        print("|---|---|---|---|")
        for kind in kinds:
            runs = [abort_run(binary, root, kind, key, args.at, args.read, args.pause / 1e6)
                    for _ in range(args.runs)]
            done = [run for run in runs if run]
            if not done:
                print("| %s | failed | | |" % kind)
                continue
            spread = lambda name: "%d / %d / %d" % (
                min(r[name] for r in done), statistics.median(r[name] for r in done),
                max(r[name] for r in done))
            print("| %s | %s | %s | %d of %d |" % (kind, spread("lines"), spread("after_key"),
                                                   sum(r["waited"] for r in done), len(runs)),
                  flush=True)
        if args.slow > 0:
            print()
            for kind in kinds:
                print("- %s, 240 B/s: %s" % (kind, slow_run(binary, root, kind, args.slow)),
                      flush=True)
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
