#!/usr/bin/env python3
"""What a host with many nodes pays per door process.

Starts the real door binary headless (standard streams on /dev/null, no
TERM) with the caller's line on a Unix socketpair, as a BBS starts one door
per caller, and measures:

- exec -> first byte: from just before posix_spawn (a vfork and an exec)
  to the first byte on the caller's side; the median, p10 and p90 of
  --spawns starts, the door and the peer taking turns;
- page faults: minor and major, of the door at its first prompt;
- memory per idle node: N doors at the prompt at once, each one's Pss and
  Private (clean and dirty) from /proc/PID/smaps_rollup, averaged;
- idle CPU: the same N doors over --idle-seconds, CPU time and times
  scheduled in summed over every thread (/proc/PID/task/*/schedstat).

--before names another build of this door (the one before a change);
--peer names a door of another kit to measure the same way, side by side:
an OpenDoors door (see its README among the peers), which adopts the
caller's socket as `-SOCKET N` and prints the same any-key prompt.

Figures come from this program only; no test times anything.
"""

import argparse
import os
import resource
import select
import shutil
import socket
import statistics
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
from door_bench import door_sys, schedstat  # noqa: E402

ANY_KEY = b"Press [Any Key] To Continue "
CNF = "drop\r\nBench BBS\r\n0\r\n4\r\n3E8\r\n0\r\nLIST\r\n0\r\n0\r\n"
# The descriptor the caller's line is on in the door, as a BBS passes it.
LINE_FD = 3
READ_SIZE = 1 << 16
# Starts timed while the idle nodes run.
BUSY_SPAWNS = 21


class Kind:
    """How to make a node for a door binary and how to start it."""

    def __init__(self, name, binary, peer):
        self.name = name
        self.binary = binary
        self.peer = peer

    def make_node(self, root, tag):
        path = os.path.join(root, "%s-%s" % (self.name, tag))
        os.makedirs(os.path.join(path, "drop"))
        files = {"drop/DOOR.SYS": door_sys(), "welcome": "Hello\r\n"}
        if not self.peer:
            files.update({"TAVMER.CNF": CNF, "one": "Screen one\r\n", "LIST": "one\r\n9\r\n"})
        for name, text in files.items():
            with open(os.path.join(path, name), "w", newline="") as f:
                f.write(text)
        return path

    def argv(self):
        if self.peer:
            return [self.binary, "-D", "drop/DOOR.SYS", "-SOCKET", str(LINE_FD), "-SILENT",
                    "welcome"]
        return [self.binary, "--line=fd:%d" % LINE_FD]


class Door:
    """One door process on a socketpair, started with posix_spawn in its
    node's directory."""

    def __init__(self, kind, node, env):
        self.caller, door_end = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
        null = os.open(os.devnull, os.O_RDWR)
        actions = [(os.POSIX_SPAWN_DUP2, null, 0), (os.POSIX_SPAWN_DUP2, null, 1),
                   (os.POSIX_SPAWN_DUP2, null, 2),
                   (os.POSIX_SPAWN_DUP2, door_end.fileno(), LINE_FD)]
        here = os.getcwd()
        os.chdir(node)  # posix_spawn has no directory of its own to start in
        try:
            self.started = time.monotonic()
            self.pid = os.posix_spawn(kind.binary, kind.argv(), env, file_actions=actions)
        finally:
            os.chdir(here)
            os.close(null)
            door_end.close()
        self.got = bytearray()
        self.first_byte = None
        self.caller.setblocking(False)

    def take(self):
        """Reads what is waiting; False once the door hung up."""
        try:
            chunk = self.caller.recv(READ_SIZE)
        except BlockingIOError:
            return True
        if not chunk:
            return False
        if self.first_byte is None:
            self.first_byte = time.monotonic()
        self.got += chunk
        return True

    def at_prompt(self):
        return ANY_KEY in self.got

    def faults(self):
        with open("/proc/%d/stat" % self.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[7]), int(fields[9])  # minflt, majflt

    def memory_kb(self):
        figures = {}
        with open("/proc/%d/smaps_rollup" % self.pid) as f:
            for line in f:
                parts = line.split()
                if len(parts) == 3 and parts[2] == "kB":
                    figures[parts[0].rstrip(":")] = int(parts[1])
        private = figures.get("Private_Clean", 0) + figures.get("Private_Dirty", 0)
        return figures.get("Pss", 0), private, figures.get("Rss", 0)

    def cpu_ns_and_switches(self):
        return schedstat(self.pid)

    def hang_up(self):
        """The caller goes; a door that does not end on that is killed."""
        self.caller.close()
        deadline = time.monotonic() + 5.0
        while time.monotonic() < deadline:
            pid, _ = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                return
            time.sleep(0.002)
        os.kill(self.pid, 9)
        os.waitpid(self.pid, 0)


def wait_for_prompts(doors, limit=120.0):
    waiting = {d.caller.fileno(): d for d in doors}
    deadline = time.monotonic() + limit
    while waiting:
        left = deadline - time.monotonic()
        if left <= 0:
            raise RuntimeError("%d doors never reached the prompt" % len(waiting))
        poller = select.poll()
        for fd in waiting:
            poller.register(fd, select.POLLIN)
        for fd, _ in poller.poll(left * 1000):
            door = waiting[fd]
            if not door.take():
                raise RuntimeError("a door hung up before the prompt: %r" % bytes(door.got))
            if door.at_prompt():
                del waiting[fd]


def door_env():
    env = dict(os.environ)
    env.pop("TERM", None)
    return env


def spawn_figures(kinds, root, spawns):
    """exec -> first byte and page faults, the kinds taking turns (in
    turned order every other round, so that none always follows another)."""
    firsts = {k.name: [] for k in kinds}
    prompts = {k.name: [] for k in kinds}
    faults = {k.name: [] for k in kinds}
    env = door_env()
    for i in range(spawns):
        for kind in kinds if i % 2 == 0 else reversed(kinds):
            door = Door(kind, kind.make_node(root, "spawn%d" % i), env)
            try:
                wait_for_prompts([door])
                firsts[kind.name].append((door.first_byte - door.started) * 1000)
                prompts[kind.name].append((time.monotonic() - door.started) * 1000)
                faults[kind.name].append(door.faults())
            finally:
                door.hang_up()
    out = {}
    for kind in kinds:
        first = sorted(firsts[kind.name])
        out[kind.name] = {
            "first_ms": statistics.median(first),
            "first_p10_ms": first[len(first) // 10],
            "first_p90_ms": first[len(first) * 9 // 10],
            "prompt_ms": statistics.median(prompts[kind.name]),
            "minflt": statistics.median(f[0] for f in faults[kind.name]),
            "majflt": statistics.median(f[1] for f in faults[kind.name]),
        }
    return out


def nodes_figures(kind, root, count, idle_seconds):
    """Memory of count idle nodes and, over idle_seconds, their CPU."""
    env = door_env()
    doors = []
    try:
        for i in range(count):
            doors.append(Door(kind, kind.make_node(root, "n%d-%d" % (count, i)), env))
        wait_for_prompts(doors)
        time.sleep(1.0)
        memory = [d.memory_kb() for d in doors]
        figures = {
            "pss_kb": statistics.mean(m[0] for m in memory),
            "private_kb": statistics.mean(m[1] for m in memory),
            "rss_kb": statistics.mean(m[2] for m in memory),
        }
        # A start while the others wait: what the registry of running
        # doors and the system's load add to it.
        firsts = []
        for i in range(BUSY_SPAWNS):
            door = Door(kind, kind.make_node(root, "n%d-extra%d" % (count, i)), env)
            try:
                wait_for_prompts([door])
                firsts.append((door.first_byte - door.started) * 1000)
            finally:
                door.hang_up()
        figures["busy_first_ms"] = statistics.median(firsts)
        if idle_seconds > 0:
            before = [d.cpu_ns_and_switches() for d in doors]
            time.sleep(idle_seconds)
            after = [d.cpu_ns_and_switches() for d in doors]
            cpu = sum(a[0] - b[0] for a, b in zip(after, before))
            switches = sum(a[1] - b[1] for a, b in zip(after, before))
            figures["cpu_pct"] = cpu / (idle_seconds * 1e9) * 100
            figures["wakeups_per_node_s"] = switches / (idle_seconds * count)
        return figures
    finally:
        for door in doors:
            door.hang_up()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default="build-release/tavmer")
    parser.add_argument("--before", help="another build of this door to measure beside it")
    parser.add_argument("--other", action="append", default=[], metavar="NAME=BINARY",
                        help="more builds of this door to measure beside it")
    parser.add_argument("--peer", help="an OpenDoors door to measure beside it")
    parser.add_argument("--spawns", type=int, default=200, help="starts of each door")
    parser.add_argument("--nodes", default="100,1000", help="idle node counts, comma-separated")
    parser.add_argument("--idle-seconds", type=float, default=60.0,
                        help="CPU is measured over this long at the largest node count")
    parser.add_argument("--quick", action="store_true", help="small figures, for a smoke run")
    args = parser.parse_args()
    if args.quick:
        args.spawns, args.nodes, args.idle_seconds = 10, "10", 1.0
    counts = [int(n) for n in args.nodes.split(",") if n]
    kinds = [Kind("tavmer", os.path.abspath(args.binary), peer=False)]
    if args.before:
        kinds.append(Kind("before", os.path.abspath(args.before), peer=False))
    for other in args.other:
        name, _, path = other.partition("=")
        kinds.append(Kind(name, os.path.abspath(path), peer=False))
    if args.peer:
        kinds.append(Kind("peer", os.path.abspath(args.peer), peer=True))
    for kind in kinds:
        if not os.access(kind.binary, os.X_OK):
            sys.exit("no binary at %s" % kind.binary)
    need = 2 * max(counts + [1]) + 64
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < need:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(need, hard), hard))

    root = tempfile.mkdtemp(prefix="tavmer-host-cost-")
    try:
        spawn = spawn_figures(kinds, root, args.spawns)
        nodes = {k.name: {} for k in kinds}
        for kind in kinds:
            for count in counts:
                seconds = args.idle_seconds if count == max(counts) else 0
                nodes[kind.name][count] = nodes_figures(kind, root, count, seconds)
    finally:
        shutil.rmtree(root, ignore_errors=True)

    rows = []
    for kind in kinds:
        s = spawn[kind.name]
        rows.append(("%s exec -> first byte (median, p10-p90 of %d)" % (kind.name, args.spawns),
                     "%.2f ms (%.2f-%.2f)" % (s["first_ms"], s["first_p10_ms"],
                                               s["first_p90_ms"])))
        rows.append(("%s exec -> prompt (median)" % kind.name, "%.2f ms" % s["prompt_ms"]))
        rows.append(("%s page faults at the prompt" % kind.name,
                     "%d minor, %d major" % (s["minflt"], s["majflt"])))
        for count, n in nodes[kind.name].items():
            rows.append(("%s memory per idle node, %d nodes" % (kind.name, count),
                         "Pss %.0f kB, Private %.0f kB, Rss %.0f kB" % (
                             n["pss_kb"], n["private_kb"], n["rss_kb"])))
            rows.append(("%s exec -> first byte beside %d idle nodes (median of %d)" % (
                kind.name, count, BUSY_SPAWNS), "%.2f ms" % n["busy_first_ms"]))
            if "cpu_pct" in n:
                rows.append(("%s %d idle nodes over %.0f s" % (kind.name, count,
                                                               args.idle_seconds),
                             "%.3f%% of one core, %.2f wakeups/s a node" % (
                                 n["cpu_pct"], n["wakeups_per_node_s"])))
    for other in kinds[1:]:
        ratio = spawn["tavmer"]["first_ms"] / spawn[other.name]["first_ms"]
        rows.append(("exec -> first byte, tavmer / %s" % other.name, "%.2f" % ratio))
    width = max(len(r[0]) for r in rows)
    for name, value in rows:
        print("%-*s  %s" % (width, name, value))


if __name__ == "__main__":
    main()
