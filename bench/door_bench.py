#!/usr/bin/env python3
"""Whole-process benchmark of the real door binary.

Runs the optimised tavmer on a socketpair as the caller's line and measures,
in one run, what a sysop and a caller pay for: a large ANSI screen sent
headless and with the sysop's view up in a pty (against `cat` of the same
file to the same kind of socketpair), the door's CPU per byte, what a door
waiting at a prompt costs, the echo latency at the menu prompt, the peak
RSS, and many idle nodes at once. Prints one table (section "screen"),
then hands the other sections to host_bench.py: what a host pays for a
call and a node, a peer door beside ours. --only picks sections.

Figures come from this program only; no test times anything.
"""

import argparse
import fcntl
import hashlib
import os
import pty
import resource
import select
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

ANY_KEY = b"Press [Any Key] To Continue "
MENU_PROMPT = b"(1 - 1) "
FAREWELL = b"Returning to Bench BBS."
CNF_LIST = "drop\r\nBench BBS\r\n0\r\n4\r\n3E8\r\n0\r\nLIST\r\n0\r\n0\r\n"
CNF_MENU = "drop\r\nBench BBS\r\n0\r\n4\r\n3E8\r\n1\r\nLIST\r\n0\r\n0\r\n"
SOCKET_BUFFER = 1 << 16  # the most one read takes; the buffers stay as the kernel sizes them
# "screen" is this program's own table; the others are what a host pays
# (host_bench.py), with the peer beside the door.
SECTIONS = ("screen", "call", "start", "memory", "busy", "paced", "utf8", "idle")


def door_sys(caller="Bench Caller", town="Benchtown"):
    """The node's DOOR.SYS, for every benchmark of the door."""
    lines = ["COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", caller,
             town, "555-000-1111", "555-000-2222", "SECRET", "30", "12", "12/22/26",
             "3600", "60", "NG", "24", "Y", "1,2,3", "1", "12/31/99", "1", "Y", "5", "17",
             "0", "9999", "01/01/70", "bbs", "bbs/gen", "Sam Sysop"]
    return "".join(line + "\r\n" for line in lines)


def schedstat(pid):
    """CPU nanoseconds and times scheduled in, summed over the threads."""
    cpu = runs = 0
    base = "/proc/%d/task" % pid
    try:
        tasks = os.listdir(base)
    except OSError:
        return 0, 0
    for task in tasks:
        try:
            with open(os.path.join(base, task, "schedstat")) as f:
                fields = f.read().split()
        except OSError:
            continue
        cpu += int(fields[0])
        runs += int(fields[2])
    return cpu, runs


def ansi_screen(size):
    """A screen file as BBS art is made: colours, boxes, CP437 glyphs,
    cursor moves and line erases among long printable runs."""
    colours = [b"\x1b[1;31m", b"\x1b[0;32m", b"\x1b[1;33;44m", b"\x1b[0;36m", b"\x1b[1;37;40m"]
    words = b"the quick brown fox jumps over the lazy dog \xb0\xb1\xb2\xdb "
    out = bytearray(b"{")  # no paging: the whole file in one go
    n = 0
    while len(out) < size:
        kind = n % 8
        if kind == 0:
            out += b"\x1b[0m\xc9" + b"\xcd" * 77 + b"\xbb\r\n"
        elif kind == 3:
            out += colours[n % 5] + b"\t" + words[: 40 + n % 20] + b"\x1b[K\r\n"
        elif kind == 5:
            out += b"\x1b[s\x1b[5C" + words + b"\x1b[u" + colours[(n + 2) % 5] + b"\r\n"
        else:
            out += colours[n % 5] + (words * 2)[: 60 + n % 19] + b"\r\n"
        n += 1
    return bytes(out[:size])


class Node:
    """A node directory: configuration, DOOR.SYS, the welcome screen."""

    def __init__(self, root, name, welcome, menu=False):
        self.dir = os.path.join(root, name)
        os.makedirs(os.path.join(self.dir, "drop"))
        self.write("TAVMER.CNF", (CNF_MENU if menu else CNF_LIST).encode())
        self.write("drop/DOOR.SYS", door_sys().encode())
        self.write("welcome", welcome)
        self.write("one", b"Screen one\r\n")
        if menu:
            self.write("tavlist", b"menu\r\n")
        self.write("LIST", b"one\r\n9\r\n")

    def write(self, name, data):
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(data)


def caller_pair():
    return socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)


class Door:
    """The door on a socketpair; headless (stdio on /dev/null) or with a
    pty as its terminal, drained by a thread as a sysop's terminal would
    be."""

    def __init__(self, binary, node, view=False):
        self.caller, door_end = caller_pair()
        self.got = bytearray()
        self.master = None
        env = dict(os.environ)
        if view:
            self.master, slave = pty.openpty()
            fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            env["TERM"] = "xterm-256color"
            stdio = dict(stdin=slave, stdout=slave, stderr=slave, start_new_session=True)
        else:
            env.pop("TERM", None)
            stdio = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
        self.started = time.monotonic()
        self.proc = subprocess.Popen([binary, "--line=fd:%d" % door_end.fileno()],
                                     cwd=node.dir, pass_fds=[door_end.fileno()], env=env,
                                     **stdio)
        door_end.close()
        self.drainer = None
        if view:
            os.close(slave)
            # A process of its own reads the terminal, as the sysop's
            # terminal emulator would, out of this interpreter's way.
            self.drainer = subprocess.Popen(["cat"], stdin=self.master,
                                            stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL)

    def read_until(self, needle, limit=120.0, start=0):
        """Reads the caller's side until needle shows after start; returns
        the time it was seen."""
        deadline = time.monotonic() + limit
        while True:
            found = self.got.find(needle, max(start, 0))
            if found >= 0:
                return time.monotonic(), found
            left = deadline - time.monotonic()
            if left <= 0:
                raise RuntimeError("no %r from the door" % needle)
            ready, _, _ = select.select([self.caller], [], [], left)
            if ready:
                chunk = self.caller.recv(SOCKET_BUFFER)
                if not chunk:
                    raise RuntimeError("the door hung up before %r" % needle)
                start = max(start, len(self.got) - len(needle))
                self.got += chunk

    def send(self, data):
        self.caller.sendall(data)

    def peak_rss_kb(self):
        """The high-water mark of the door's own image (ru_maxrss would
        count the forking interpreter too)."""
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def task_cpu_ns_and_wakeups(self):
        """CPU nanoseconds and times scheduled in, summed over threads."""
        return schedstat(self.proc.pid)

    def finish(self, limit=30.0):
        """Answers prompts until the farewell, then reaps the process."""
        mark = len(self.got)
        deadline = time.monotonic() + limit
        while FAREWELL not in self.got[mark:]:
            if time.monotonic() > deadline:
                raise RuntimeError("the door did not end")
            self.send(b" ")
            ready, _, _ = select.select([self.caller], [], [], 0.05)
            if ready:
                chunk = self.caller.recv(SOCKET_BUFFER)
                if not chunk:
                    break
                self.got += chunk
        return self.reap()

    def reap(self):
        _, status, usage = os.wait4(self.proc.pid, 0)
        self.proc.returncode = os.waitstatus_to_exitcode(status)
        self.caller.close()
        if self.master is not None:
            os.close(self.master)
            self.drainer.kill()
            self.drainer.wait()
        return usage

    def kill(self):
        self.proc.kill()
        return self.reap()


def cpu_seconds(usage):
    return usage.ru_utime + usage.ru_stime


def run_cat(path, size):
    """cat of the file to a socketpair, timed from its first bytes as the
    door is from its first line end, so that starting a process counts for
    neither; the bytes of that first read came before the clock started."""
    reader, writer = caller_pair()
    proc = subprocess.Popen(["cat", path], stdout=writer.fileno())
    writer.close()
    got = first = 0
    started = None
    while True:
        chunk = reader.recv(SOCKET_BUFFER)
        if not chunk:
            break
        if started is None:
            started, first = time.monotonic(), len(chunk)
        got += len(chunk)
    elapsed = time.monotonic() - started
    _, _, usage = os.wait4(proc.pid, 0)
    proc.returncode = 0
    reader.close()
    return {"mb_s": (got - first) / elapsed / 1e6, "ns_byte": cpu_seconds(usage) * 1e9 / size}


def run_screen(binary, root, name, screen, view):
    """One call showing the screen as the welcome; returns throughput,
    CPU, RSS and the caller's bytes of the screen."""
    node = Node(root, name, screen)
    door = Door(binary, node, view)
    first, _ = door.read_until(b"\r\n")  # the start-up line end
    seen, at = door.read_until(ANY_KEY)
    rss_kb = door.peak_rss_kb()
    usage = door.finish()
    return {"elapsed": seen - first, "cpu": cpu_seconds(usage),
            "rss_kb": rss_kb, "bytes": bytes(door.got[:at])}


def screen_figures(binary, root, tag, screen, view):
    small = run_screen(binary, root, tag + "-small", screen[:1024], view)
    big = run_screen(binary, root, tag + "-big", screen, view)
    size = len(screen)
    return {"mb_s": size / big["elapsed"] / 1e6,
            "ns_byte": max(big["cpu"] - small["cpu"], 0.0) * 1e9 / size,
            "rss_kb": big["rss_kb"], "sha": hashlib.sha256(big["bytes"]).hexdigest()[:16]}


def idle_figures(binary, root, seconds):
    door = Door(binary, Node(root, "idle", b"Hello\r\n"))
    door.read_until(ANY_KEY)
    time.sleep(0.5)
    cpu0, wake0 = door.task_cpu_ns_and_wakeups()
    time.sleep(seconds)
    cpu1, wake1 = door.task_cpu_ns_and_wakeups()
    door.kill()
    return {"cpu_pct": (cpu1 - cpu0) / (seconds * 1e9) * 100,
            "wakeups_s": (wake1 - wake0) / seconds}


def echo_figures(binary, root, rounds):
    """A digit typed at the menu prompt and its echo, then its erasure."""
    door = Door(binary, Node(root, "echo", b"Hello\r\n", menu=True))
    _, at = door.read_until(ANY_KEY)
    door.send(b" ")
    _, at = door.read_until(MENU_PROMPT, start=at + 1)
    mark = at + len(MENU_PROMPT)
    latencies = []
    for _ in range(rounds):
        for key, echo in ((b"1", b"1"), (b"\b", b"\b \b")):
            sent = time.monotonic()
            door.send(key)
            seen, at = door.read_until(echo, start=mark)
            mark = at + len(echo)
            latencies.append((seen - sent) * 1000)
    door.kill()
    latencies.sort()
    pick = lambda q: latencies[min(len(latencies) - 1, int(q * len(latencies)))]
    return {"p50_ms": pick(0.50), "p99_ms": pick(0.99)}


def nodes_figures(binary, root, count, seconds):
    doors = []
    try:
        for i in range(count):
            doors.append(Door(binary, Node(root, "node%d" % i, b"Hello\r\n")))
        for door in doors:
            door.read_until(ANY_KEY)
        time.sleep(1.0)
        before = sum(d.task_cpu_ns_and_wakeups()[0] for d in doors)
        time.sleep(seconds)
        after = sum(d.task_cpu_ns_and_wakeups()[0] for d in doors)
    finally:
        for door in doors:
            door.kill()
    return {"cpu_pct": (after - before) / (seconds * 1e9) * 100}


def medians(runs):
    """Each numeric figure's median over the runs; the rest from the first."""
    out = dict(runs[0])
    for key, value in runs[0].items():
        if isinstance(value, (int, float)):
            out[key] = statistics.median(run[key] for run in runs)
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default="build-release/tavmer")
    parser.add_argument("--mib", type=float, default=4.0, help="screen size in MiB")
    parser.add_argument("--nodes", type=int, default=200)
    parser.add_argument("--idle-seconds", type=float, default=5.0)
    parser.add_argument("--nodes-seconds", type=float, default=10.0)
    parser.add_argument("--echo-rounds", type=int, default=250)
    parser.add_argument("--runs", type=int, default=5, help="screen runs; medians are shown")
    parser.add_argument("--quick", action="store_true", help="small figures, for a smoke run")
    parser.add_argument("--only", default=",".join(SECTIONS),
                        help="sections to run, from: " + ", ".join(SECTIONS))
    sys.dont_write_bytecode = True  # no __pycache__ beside the sources
    import host_bench
    host_bench.add_arguments(parser)
    args = parser.parse_args()
    if args.quick:
        args.mib, args.nodes, args.idle_seconds, args.nodes_seconds, args.echo_rounds = (
            0.25, 5, 1.0, 1.0, 20)
        args.runs = 1
        host_bench.apply_quick(args)
    sections = [s for s in args.only.split(",") if s]
    unknown = set(sections) - set(SECTIONS)
    if unknown:
        sys.exit("unknown section %s; from: %s" % (", ".join(sorted(unknown)),
                                                   ", ".join(SECTIONS)))
    binary = os.path.abspath(args.binary)
    if not os.access(binary, os.X_OK):
        sys.exit("no binary at %s (make release)" % binary)
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(4096, hard)), hard))
    if "screen" in sections:
        screen_table(args, binary)
    host = [s for s in sections if s != "screen"]
    if host:
        host_bench.run(args, binary, host)


def screen_table(args, binary):
    """Today's table: one door's screen, idle, echo and idle nodes."""
    root = tempfile.mkdtemp(prefix="tavmer-bench-")
    try:
        screen = ansi_screen(int(args.mib * (1 << 20)))
        path = os.path.join(root, "screen")
        with open(path, "wb") as f:
            f.write(screen)
        # Runs alternate, so that what else the machine does falls on all
        # three alike; each figure is the median of its runs.
        cats, headlesses, vieweds = [], [], []
        for run in range(args.runs):
            cats.append(run_cat(path, len(screen)))
            headlesses.append(screen_figures(binary, root, "headless%d" % run, screen, False))
            vieweds.append(screen_figures(binary, root, "view%d" % run, screen, True))
        cats.append(run_cat(path, len(screen)))
        cat, headless, viewed = medians(cats), medians(headlesses), medians(vieweds)
        shas = {run["sha"] for run in headlesses + vieweds}
        idle = idle_figures(binary, root, args.idle_seconds)
        echo = echo_figures(binary, root, args.echo_rounds)
        nodes = nodes_figures(binary, root, args.nodes, args.nodes_seconds)
    finally:
        shutil.rmtree(root, ignore_errors=True)

    same = "yes" if len(shas) == 1 else "NO"
    rows = [
        ("screen", "%.2f MiB ANSI, caller on a socketpair, median of %d runs" % (args.mib,
                                                                             args.runs)),
        ("cat throughput", "%.0f MB/s (%.2f ns CPU/byte)" % (cat["mb_s"], cat["ns_byte"])),
        ("headless throughput", "%.1f MB/s = %.3f of cat" % (headless["mb_s"],
                                                           headless["mb_s"] / cat["mb_s"])),
        ("headless door CPU", "%.1f ns/byte" % headless["ns_byte"]),
        ("view up throughput", "%.1f MB/s = %.3f of cat" % (viewed["mb_s"],
                                                          viewed["mb_s"] / cat["mb_s"])),
        ("view up door CPU", "%.1f ns/byte" % viewed["ns_byte"]),
        ("caller's bytes (sha256)", "%s, same in every run, with the view too: %s" % (
            headless["sha"], same)),
        ("peak RSS", "%.1f MiB headless, %.1f MiB view up" % (headless["rss_kb"] / 1024,
                                                             viewed["rss_kb"] / 1024)),
        ("idle at a prompt", "%.4f%% of a core, %.1f wakeups/s" % (idle["cpu_pct"],
                                                                  idle["wakeups_s"])),
        ("echo latency", "p50 %.3f ms, p99 %.3f ms" % (echo["p50_ms"], echo["p99_ms"])),
        ("%d idle nodes" % args.nodes, "%.3f%% of one core in all" % nodes["cpu_pct"]),
    ]
    width = max(len(name) for name, _ in rows)
    print("| %-*s | %s |" % (width, "measure", "value"))
    print("|%s|---|" % ("-" * (width + 2)))
    for name, value in rows:
        print("| %-*s | %s |" % (width, name, value))


if __name__ == "__main__":
    main()
