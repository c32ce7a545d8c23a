#!/usr/bin/env python3
"""What a short call costs the machine in wake-ups, and how soon a hang-up
during the farewell ends the door.

A short call: the welcome screen, the menu, screen one, X, the farewell.
The door's voluntary context switches (all its threads, from wait4) are
the times it slept and was woken; with --strace the door also runs under
`strace -f -c` and the calls that wait are counted. The hang-up runs close
the caller's end (or send the door SIGHUP, as a host does) as soon as the
farewell's first line is read and time the door's exit from there.

Figures come from this program only; no test times anything.
"""

import argparse
import os
import select
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
from door_bench import door_sys  # noqa: E402

ANY_KEY = b"Press [Any Key] To Continue "
MENU_PROMPT = b"(1 - 1) "
THANKS = b"Thank YOU!"
CNF_MENU = "drop\r\nShort BBS\r\n0\r\n4\r\n3E8\r\n1\r\nLIST\r\n0\r\n0\r\n"
WAIT_CALLS = "ppoll,poll,select,pselect6,epoll_wait,epoll_pwait,nanosleep,clock_nanosleep"


def make_node(root):
    files = {"TAVMER.CNF": CNF_MENU, "drop/DOOR.SYS": door_sys("Short Caller", "Shorttown"),
             "welcome": "Welcome\r\n",
             "tavlist": "{1. Screen one\r\n", "one": "Screen one\r\n", "LIST": "one\r\n9\r\n"}
    os.makedirs(os.path.join(root, "drop"))
    for name, text in files.items():
        with open(os.path.join(root, name), "w", newline="") as f:
            f.write(text)


class Call:
    def __init__(self, binary, node, strace_out=None):
        self.caller, door_end = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
        self.got = bytearray()
        argv = [binary, "--line=fd:%d" % door_end.fileno()]
        if strace_out:
            argv = ["strace", "-f", "-qq", "-c", "-e", "trace=" + WAIT_CALLS, "-o", strace_out] + argv
        env = dict(os.environ)
        env.pop("TERM", None)
        self.proc = subprocess.Popen(argv, cwd=node, pass_fds=[door_end.fileno()], env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        door_end.close()

    def read_until(self, needle, limit=30.0):
        deadline = time.monotonic() + limit
        while needle not in self.got:
            left = deadline - time.monotonic()
            if left <= 0:
                raise RuntimeError("no %r from the door: %r" % (needle, bytes(self.got)))
            if select.select([self.caller], [], [], left)[0]:
                chunk = self.caller.recv(65536)
                if not chunk:
                    raise RuntimeError("the door hung up before %r" % needle)
                self.got += chunk
        del self.got[: self.got.find(needle) + len(needle)]

    def to_the_farewell(self):
        self.read_until(ANY_KEY)
        self.caller.sendall(b" ")
        self.read_until(MENU_PROMPT)
        self.caller.sendall(b"1\r")
        self.read_until(ANY_KEY)
        self.caller.sendall(b" ")
        self.read_until(MENU_PROMPT)
        self.caller.sendall(b"X\r")
        self.read_until(THANKS)

    def reap(self):
        _, status, usage = os.wait4(self.proc.pid, 0)
        return os.waitstatus_to_exitcode(status), usage


def short_call(binary, root, strace):
    node = os.path.join(root, "short")
    make_node(node)
    out = os.path.join(root, "strace.txt") if strace else None
    call = Call(binary, node, out)
    started = time.monotonic()
    call.to_the_farewell()
    while select.select([call.caller], [], [], 30.0)[0] and call.caller.recv(65536):
        pass
    code, usage = call.reap()
    took = time.monotonic() - started
    waits = None
    if out:
        with open(out) as f:
            waits = [line.split() for line in f if line.split() and line.split()[-1] in
                     WAIT_CALLS.split(",")]
    return code, usage, took, waits


def hangup_in_farewell(binary, root, n, by_signal):
    """The caller hangs up (or the host sends SIGHUP) during the farewell's
    first pause: the exit code and how long after the door ended."""
    node = os.path.join(root, "hangup%d%s" % (n, "s" if by_signal else ""))
    make_node(node)
    call = Call(binary, node)
    call.to_the_farewell()
    gone = time.monotonic()
    if by_signal:
        os.kill(call.proc.pid, signal.SIGHUP)
    else:
        call.caller.close()
    code, _ = call.reap()
    return code, time.monotonic() - gone


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default="build-release/tavmer")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--strace", action="store_true", help="count the waiting calls too")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    with tempfile.TemporaryDirectory() as root:
        for run in range(args.runs):
            code, usage, took, waits = short_call(binary, os.path.join(root, "c%d" % run),
                                                  args.strace and run == 0)
            print("short call: exit %d, %.2f s, %d voluntary and %d involuntary switches"
                  % (code, took, usage.ru_nvcsw, usage.ru_nivcsw))
            for fields in waits or []:
                print("  %s: %s calls" % (fields[-1], fields[3]))
        for by_signal in (False, True):
            how = "SIGHUP" if by_signal else "the line's hang-up"
            for run in range(args.runs):
                code, latency = hangup_in_farewell(binary, root, run, by_signal)
                print("%s in the farewell: exit %d after %.1f ms" % (how, code, latency * 1000))
    return 0


if __name__ == "__main__":
    sys.exit(main())
