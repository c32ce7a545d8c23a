#!/usr/bin/env python3
"""What a host pays for the door, with a peer beside it, in one run.

Starts the optimised door and, when its source is at hand, a door built on
OpenDoors (the peer, bench/peer_build.py) in node directories of their own,
each with the caller's line on a Unix socketpair, and measures side by side:
a whole short call, exec to the caller's first byte, memory per idle node and
all of them hanging up at once, many busy doors at once, slow callers, the
UTF-8 caller and a long idle window. Runs of the two alternate and each
figure is a median unless it says otherwise; the bench's own costs are
reported beside them, never subtracted.

Figures come from this program only; no test times anything. The doors'
standard error goes to /dev/null; BENCH_STDERR=1 in the environment shows
it, for a door that will not start.
"""

import argparse
import json
import os
import resource
import select
import selectors
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True  # no __pycache__ beside the sources
import door_bench  # noqa: E402
import peer_build  # noqa: E402

ANY_KEY = door_bench.ANY_KEY
MENU_PROMPT = door_bench.MENU_PROMPT
FAREWELL = door_bench.FAREWELL
SOCKET_BUFFER = door_bench.SOCKET_BUFFER
SECTIONS = ("call", "start", "memory", "busy", "paced", "utf8", "idle")


class Contender:
    """How one program is set up and started as a node's door."""

    def __init__(self, name, call_argv, hold_argv, utf8_option):
        self.name = name
        self.call_argv = call_argv  # (node dir, fd) -> argv of a short call
        self.hold_argv = hold_argv  # (node dir, fd, screen, extra) -> argv
        self.utf8_option = utf8_option


def tavmer_contender(binary):
    def call_argv(node, fd):
        return [binary, "--view=none", "--line=fd:%d" % fd]

    def hold_argv(node, fd, screen, extra):
        # The list names the screen; "{" in front of it turns paging off.
        link = os.path.join(node, "big")
        if not os.path.exists(link):
            os.symlink(screen + ".nopage", link)
            write(os.path.join(node, "LIST"), b"big\r\n9\r\n")
        return [binary, "--view=none", "--line=fd:%d" % fd] + list(extra)

    return Contender("tavmer", call_argv, hold_argv, "--charset=utf8")


def peer_contender(doors):
    def call_argv(node, fd):
        # Relative names: the kit keeps the drop file's path in 60 bytes.
        return [doors["oddoor_call"], "-D", "DOOR.SYS", "-SOCKET", str(fd), "-SILENT"]

    def hold_argv(node, fd, screen, extra, door="oddoor_chunk"):
        link = os.path.join(node, "BIG.ANS")
        if not os.path.exists(link):
            os.symlink(screen, link)
        return [doors[door], "-D", "DOOR.SYS", "-SOCKET", str(fd), "-SILENT"] + list(extra) + [
            "BIG.ANS"]

    return Contender("peer", call_argv, hold_argv, "-CP437UTF8")


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def make_node(root, name):
    """A node for either program: the door's configuration, list and
    screens, and the same screens under the peer's names."""
    node = os.path.join(root, name)
    os.makedirs(os.path.join(node, "drop"))
    drop = door_bench.door_sys().encode()
    write(os.path.join(node, "drop", "DOOR.SYS"), drop)
    write(os.path.join(node, "DOOR.SYS"), drop)
    write(os.path.join(node, "TAVMER.CNF"), door_bench.CNF_MENU.encode())
    for ours, theirs, text in (("welcome", "WELCOME.ANS", b"Hello\r\n"),
                               ("tavlist", "TAVLIST.ANS", b"menu\r\n"),
                               ("one", "ONE.ANS", b"Screen one\r\n")):
        write(os.path.join(node, ours), text)
        write(os.path.join(node, theirs), text)
    write(os.path.join(node, "LIST"), b"one\r\n9\r\n")
    return node


def hold_node(root, name):
    """A node in list mode: the welcome, a key, then the screen."""
    node = make_node(root, name)
    write(os.path.join(node, "TAVMER.CNF"), door_bench.CNF_LIST.encode())
    os.remove(os.path.join(node, "tavlist"))
    return node


# The doors' environment: a runtime directory of the bench's own, so that
# the doors a start-up looks through in the registry of running doors are
# the bench's, not whatever else this user runs on the machine.
DOOR_ENV = dict(os.environ)
SHOW_STDERR = bool(os.environ.get("BENCH_STDERR"))


class Proc:
    """One door on a socketpair, headless, reaped with wait4."""

    def __init__(self, argv_of_fd, cwd, as_stdout=False):
        self.caller, door_end = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
        self.got = bytearray()
        self.first_byte = None
        fd = door_end.fileno()
        argv = argv_of_fd(fd)
        self.started = time.monotonic()
        self.proc = subprocess.Popen(argv, cwd=cwd, pass_fds=[fd], env=DOOR_ENV,
                                     stdin=subprocess.DEVNULL,
                                     stdout=fd if as_stdout else subprocess.DEVNULL,
                                     stderr=None if SHOW_STDERR else subprocess.DEVNULL)
        door_end.close()
        self.pid = self.proc.pid
        self.usage = None
        self.status = None
        self.poller = None

    def take(self, size=SOCKET_BUFFER):
        chunk = self.caller.recv(size)
        if chunk and self.first_byte is None:
            self.first_byte = time.monotonic()
        self.got += chunk
        return chunk

    def read_until(self, needle, start=0, limit=30.0):
        deadline = time.monotonic() + limit
        while True:
            found = self.got.find(needle, max(start, 0))
            if found >= 0:
                return found + len(needle)
            if self.poller is None:
                self.poller = select.poll()
                self.poller.register(self.caller, select.POLLIN)
            if not self.poller.poll(max(deadline - time.monotonic(), 0) * 1000):
                raise RuntimeError("%s: no %r; last bytes %r" % (self.pid, needle,
                                                                 bytes(self.got[-80:])))
            start = max(start, len(self.got) - len(needle) + 1)
            if not self.take():
                raise RuntimeError("%s hung up before %r (exit %s); last bytes %r" % (
                    self.pid, needle, self.proc.poll(), bytes(self.got[-200:])))

    def hang_up(self):
        if self.caller.fileno() >= 0:
            self.caller.close()

    def reap(self):
        if self.usage is None:
            _, status, self.usage = os.wait4(self.pid, 0)
            self.set_status(status)
        self.hang_up()
        return self.usage

    def set_status(self, status):
        self.status = status
        self.proc.returncode = os.waitstatus_to_exitcode(status)

    def kill(self):
        if self.usage is None:
            try:
                self.proc.kill()
            except ProcessLookupError:
                pass
        return self.reap()


def cpu_seconds(usage):
    return usage.ru_utime + usage.ru_stime


def wakeups(usage):
    return usage.ru_nvcsw + usage.ru_nivcsw


schedstat = door_bench.schedstat


def switches(pid):
    """Voluntary and involuntary context switches so far, summed over the
    threads: the counters wait4 sums at the end."""
    total = 0
    base = "/proc/%d/task" % pid
    for task in os.listdir(base):
        try:
            with open(os.path.join(base, task, "status")) as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt")):
                        total += int(line.split()[1])
        except OSError:
            continue
    return total


def smaps_rollup(pid):
    """PSS and private (clean and dirty) memory in kB."""
    out = {}
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2 and parts[0].endswith(":") and parts[1].isdigit():
                out[parts[0][:-1]] = int(parts[1])
    return {"pss": out.get("Pss", 0),
            "private": out.get("Private_Clean", 0) + out.get("Private_Dirty", 0),
            "rss": out.get("Rss", 0)}


def wait_all(procs, needle, limit=120.0):
    """Reads every caller's side until its door has shown needle."""
    marks = {p.caller.fileno(): p for p in procs if p.got.find(needle) < 0}
    poller = selectors.DefaultSelector()
    for fd, p in marks.items():
        poller.register(fd, selectors.EVENT_READ)
    deadline = time.monotonic() + limit
    while marks:
        left = deadline - time.monotonic()
        if left <= 0:
            raise RuntimeError("%d doors never showed %r" % (len(marks), needle))
        for key, _ in poller.select(left):
            p = marks[key.fd]
            if not p.take():
                raise RuntimeError("door %d hung up before %r" % (p.pid, needle))
            if p.got.find(needle) >= 0:
                poller.unregister(key.fd)
                del marks[key.fd]
    poller.close()


def reap_all(procs, limit):
    """Waits until every door has exited or the limit passed; returns the
    moment the last one went, and how many had to be killed."""
    waiting = {p.pid: p for p in procs if p.usage is None}
    last = time.monotonic()
    deadline = last + limit
    while waiting and time.monotonic() < deadline:
        pid, status, usage = os.wait4(-1, os.WNOHANG)
        if pid == 0:
            time.sleep(0.001)
            continue
        p = waiting.pop(pid, None)
        if p is not None:
            p.usage = usage
            p.set_status(status)
            last = time.monotonic()
    killed = len(waiting)
    for p in waiting.values():
        p.kill()
    return last, killed


def median(values):
    return statistics.median(values) if values else float("nan")


def quantile(values, q):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(q * len(ordered)))]


# The sections. Each returns {contender name: figures}, the same keys for
# every contender, plus the bench's own costs under "fixed".

def short_calls(contenders, root, rounds):
    """Welcome, a key, the menu, "1" and Enter, screen one, a key, the menu,
    "X" and Enter, the farewell; the whole process's rusage. `true` spawned
    the same way is the floor: what the spawn, the exec and the exit of
    the smallest program that links the C library cost."""
    runs = {c.name: [] for c in contenders}
    runs["true"] = []
    for i in range(rounds):
        p = Proc(lambda fd: ["true"], root)
        runs["true"].append({"cpu_ms": cpu_seconds(p.reap()) * 1000})
        for c in contenders:
            node = make_node(root, "call-%s-%d" % (c.name, i))
            p = Proc(lambda fd: c.call_argv(node, fd), node)
            at = p.read_until(ANY_KEY)
            p.caller.sendall(b" ")
            at = p.read_until(MENU_PROMPT, at)
            p.caller.sendall(b"1\r")
            at = p.read_until(ANY_KEY, at)
            p.caller.sendall(b" ")
            at = p.read_until(MENU_PROMPT, at)
            cpu_before, switches_before = schedstat(p.pid)[0], switches(p.pid)
            ending = time.monotonic()
            p.caller.sendall(b"X\r")
            p.read_until(FAREWELL, at)
            usage = p.reap()
            ended = time.monotonic()
            runs[c.name].append({"cpu_ms": cpu_seconds(usage) * 1000,
                                 "user_ms": usage.ru_utime * 1000,
                                 "sys_ms": usage.ru_stime * 1000,
                                 "voluntary": usage.ru_nvcsw, "involuntary": usage.ru_nivcsw,
                                 "wall_s": ended - p.started,
                                 "end_cpu_ms": cpu_seconds(usage) * 1000 - cpu_before / 1e6,
                                 "end_wakeups": wakeups(usage) - switches_before,
                                 "end_s": ended - ending,
                                 "maxrss_kb": usage.ru_maxrss, "exit": p.proc.returncode})
    return {name: door_bench.medians(r) for name, r in runs.items()}


def first_bytes(contenders, root, rounds):
    """From just before the spawn to the caller's first byte. `cat` of a
    one-byte file to the same kind of socketpair is the floor: what the
    spawn from this interpreter and any exec cost."""
    one = os.path.join(root, "one-byte")
    write(one, b"x")
    names = ["cat"] + [c.name for c in contenders]
    times = {name: [] for name in names}
    node = make_node(root, "start")
    for _ in range(rounds):
        for name in names:
            if name == "cat":
                p = Proc(lambda fd: ["cat", one], root, as_stdout=True)
            else:
                c = next(c for c in contenders if c.name == name)
                p = Proc(lambda fd: c.call_argv(node, fd), node)
            p.read_until(b"x" if name == "cat" else b"\r\n")
            times[name].append((p.first_byte - p.started) * 1000)
            if name == "cat":
                p.reap()
            else:
                p.kill()
    return {name: {"p50_ms": median(t), "p90_ms": quantile(t, 0.9)} for name, t in times.items()}


def start_times(contender, node, rounds):
    """Milliseconds from the spawn to the caller's first byte, one door
    at a time."""
    times = []
    for _ in range(rounds):
        p = Proc(lambda fd: contender.call_argv(node, fd), node)
        p.read_until(b"\r\n")
        times.append((p.first_byte - p.started) * 1000)
        p.kill()
    return times


def idle_nodes(contenders, root, counts, hangup_limit, starts_beside):
    """N doors at their first prompt at once; the memory of each, then
    every caller hanging up at the same moment."""
    out = {c.name: {} for c in contenders}
    for count in counts:
        for c in contenders:
            procs = []
            try:
                for i in range(count):
                    node = make_node(root, "idle-%s-%d-%d" % (c.name, count, i))
                    procs.append(Proc(lambda fd, node=node: c.call_argv(node, fd), node))
                wait_all(procs, ANY_KEY)
                time.sleep(0.5)
                mem = [smaps_rollup(p.pid) for p in procs]
                starts = start_times(c, make_node(root, "idle-%s-%d-start" % (c.name, count)),
                                     starts_beside)
                hung = time.monotonic()
                for p in procs:
                    p.hang_up()
                last, killed = reap_all(procs, hangup_limit)
            finally:
                for p in procs:
                    p.kill()
            out[c.name][count] = {
                "pss_kb": median([m["pss"] for m in mem]),
                "private_kb": median([m["private"] for m in mem]),
                "rss_kb": median([m["rss"] for m in mem]),
                "total_pss_mb": sum(m["pss"] for m in mem) / 1024,
                "hangup_s": last - hung, "killed": killed,
                "start_p50_ms": median(starts),
                "exits": sorted({p.proc.returncode for p in procs})}
            shutil.rmtree(os.path.join(root), ignore_errors=True)
            os.makedirs(root, exist_ok=True)
    return out


def busy_reader(procs, go, report):
    """A reader process: at the go signal sends each of its doors a key,
    then reads them all as fast as they write until each shows its prompt
    after the screen."""
    os.read(go, 1)
    buf = bytearray(SOCKET_BUFFER)
    view = memoryview(buf)
    poller = selectors.DefaultSelector()
    tails = {}
    started = time.monotonic()
    for p in procs:
        p.caller.sendall(b" ")
        poller.register(p.caller.fileno(), selectors.EVENT_READ)
        tails[p.caller.fileno()] = b""
    total = 0
    done = []
    while tails:
        for key, _ in poller.select(60.0):
            n = os.readv(key.fd, [view])
            if n == 0:
                raise SystemExit("a busy door hung up")
            total += n
            tail = tails[key.fd] + bytes(view[max(0, n - len(ANY_KEY)):n])
            if ANY_KEY in tail:
                done.append(time.monotonic())
                poller.unregister(key.fd)
                del tails[key.fd]
            else:
                tails[key.fd] = tail[-len(ANY_KEY):]
    usage = resource.getrusage(resource.RUSAGE_SELF)
    os.write(report, (json.dumps({"bytes": total, "started": started, "ended": max(done),
                                  "cpu": cpu_seconds(usage)}) + "\n").encode())


def busy_doors(contender, root, count, screen, size, readers):
    procs = []
    try:
        for i in range(count):
            node = hold_node(root, "busy-%s-%d-%d" % (contender.name, count, i))
            procs.append(Proc(lambda fd, node=node: contender.hold_argv(node, fd, screen, ()),
                              node))
        wait_all(procs, ANY_KEY)
        for p in procs:
            p.got.clear()
        readers = min(readers, count)
        go_r, go_w = os.pipe()
        rep_r, rep_w = os.pipe()
        children = []
        for k in range(readers):
            pid = os.fork()
            if pid == 0:
                code = 0
                try:
                    os.close(go_w)
                    os.close(rep_r)
                    busy_reader(procs[k::readers], go_r, rep_w)
                except BaseException as error:  # a forked reader must never return
                    print("busy reader: %s" % error, file=sys.stderr)
                    code = 1
                os._exit(code)
            children.append(pid)
        os.close(go_r)
        os.close(rep_w)
        before = sum(schedstat(p.pid)[0] for p in procs)
        os.write(go_w, b"g" * readers)
        with os.fdopen(rep_r) as f:
            reports = [json.loads(line) for line in f]
        os.close(go_w)
        after = sum(schedstat(p.pid)[0] for p in procs)
        for pid in children:
            os.waitpid(pid, 0)
        if len(reports) != readers:
            raise RuntimeError("a busy reader failed")
    finally:
        for p in procs:
            p.kill()
    moved = sum(r["bytes"] for r in reports)
    elapsed = max(r["ended"] for r in reports) - min(r["started"] for r in reports)
    return {"mb_s": moved / elapsed / 1e6, "ns_byte": (after - before) / (count * size),
            "reader_ns_byte": sum(r["cpu"] for r in reports) * 1e9 / moved,
            "seconds": elapsed}


def busy(contenders, root, counts, total_mib, readers, screens):
    out = {c.name: {} for c in contenders}
    for count in counts:
        size = max(int(total_mib * (1 << 20) / count), 4096)
        path = screens(size)
        for c in contenders:
            out[c.name][count] = busy_doors(c, root, count, path, size, readers)
            shutil.rmtree(root, ignore_errors=True)
            os.makedirs(root, exist_ok=True)
    return out


def parse_callers(text, tick_ms):
    """"960,5600@50": a caller taking 960 bytes a second at every tick, one
    taking 5600 a second in a read every 50 ms."""
    callers = []
    for item in text.split(","):
        if item.strip():
            rate, _, period = item.partition("@")
            callers.append((item.strip(), int(rate), float(period or tick_ms) / 1000))
    return callers


def paced_and_idle(contenders, root, callers, window, screens, peer_paced_door, tick_s):
    """Slow callers (a reader taking so many bytes a second) and idle doors
    at a prompt, all in the same window. Each caller's screen is longer than
    the window at its speed, so every figure covers the same seconds."""
    paced = []
    for c in contenders:
        for label, rate, period in callers:
            size = int(rate * (window + 2))
            node = hold_node(root, "paced-%s-%s" % (c.name, label.replace("@", "-")))
            path = screens(size)
            if c.name == "peer":
                argv = lambda fd, c=c, node=node, path=path: c.hold_argv(
                    node, fd, path, (), door=peer_paced_door)
            else:
                argv = lambda fd, c=c, node=node, path=path: c.hold_argv(node, fd, path, ())
            paced.append({"name": c.name, "label": label, "rate": rate, "period": period,
                          "proc": Proc(argv, node)})
    idle = []
    for c in contenders:
        node = make_node(root, "idle-window-%s" % c.name)
        idle.append({"name": c.name, "proc": Proc(lambda fd: c.call_argv(node, fd), node)})
    everyone = [e["proc"] for e in paced + idle]
    wait_all(everyone, ANY_KEY)
    time.sleep(0.5)
    for e in idle:
        e["before"] = schedstat(e["proc"].pid)
        e["last_change"], e["runs"], e["longest"] = time.monotonic(), e["before"][1], 0.0
    start = time.monotonic()
    for e in paced:
        p = e["proc"]
        p.got.clear()
        e["before"] = schedstat(p.pid)
        e["started"] = e["next"] = time.monotonic()
        e["taken"] = e["scanned"] = 0
        p.caller.sendall(b" ")
    live = list(paced)
    tick = start
    while time.monotonic() - start < window:
        tick += tick_s
        time.sleep(max(0.0, tick - time.monotonic()))
        now = time.monotonic()
        for e in list(live):
            if now < e["next"]:
                continue
            e["next"] += e["period"]
            p = e["proc"]
            allowed = int(e["rate"] * (now - e["started"])) - e["taken"]
            while allowed > 0:
                try:
                    chunk = p.caller.recv(min(allowed, SOCKET_BUFFER), socket.MSG_DONTWAIT)
                except BlockingIOError:
                    break
                if not chunk:
                    raise RuntimeError("a paced door hung up")
                e["taken"] += len(chunk)
                allowed -= len(chunk)
                p.got += chunk
            if p.got.find(ANY_KEY, e["scanned"]) >= 0:
                raise RuntimeError("a slow caller's screen ended inside the window")
            e["scanned"] = max(0, len(p.got) - len(ANY_KEY))
        for e in idle:
            runs = schedstat(e["proc"].pid)[1]
            if runs != e["runs"]:
                e["longest"] = max(e["longest"], now - e["last_change"])
                e["runs"], e["last_change"] = runs, now
    ended = time.monotonic()
    for e in paced:
        e["after"] = schedstat(e["proc"].pid)
        e["ended"] = ended
    for e in idle:
        after = schedstat(e["proc"].pid)
        e["longest"] = max(e["longest"], ended - e["last_change"])
        e["cpu_pct"] = (after[0] - e["before"][0]) / ((ended - start) * 1e9) * 100
        e["wakeups_s"] = (after[1] - e["before"][1]) / (ended - start)
        e["seconds"] = ended - start
    for e in paced + idle:
        e["proc"].kill()
    out = {c.name: {"paced": {}, "idle": {}} for c in contenders}
    for e in paced:
        seconds = e["ended"] - e["started"]
        usage = e["proc"].usage
        out[e["name"]]["paced"][e["label"]] = {
            "ns_byte": (e["after"][0] - e["before"][0]) / max(e["taken"], 1),
            "all_in_ns_byte": cpu_seconds(usage) * 1e9 / max(e["taken"], 1),
            "wakeups_s": (e["after"][1] - e["before"][1]) / seconds,
            "all_in_wakeups": wakeups(usage), "seconds": seconds, "bytes": e["taken"],
            "delivered": e["taken"] / seconds, "rate": e["rate"]}
    for e in idle:
        out[e["name"]]["idle"] = {k: e[k] for k in ("cpu_pct", "wakeups_s", "longest",
                                                    "seconds")}
    return out


def screen_cpu(contender, root, tag, path, extra):
    """One call showing the screen after a key; the whole process's CPU
    and the caller's bytes."""
    node = hold_node(root, tag)
    p = Proc(lambda fd: contender.hold_argv(node, fd, path, extra), node)
    at = p.read_until(ANY_KEY)
    p.caller.sendall(b" ")
    end = p.read_until(ANY_KEY, at, limit=300.0)
    usage = p.kill()
    return cpu_seconds(usage), end - at


def utf8(contenders, root, size, runs, screens):
    """CPU per screen byte with each caller's charset: a screen's call less
    one of its first KiB, over the screen's size."""
    big, small = screens(size), screens(1024)
    out = {c.name: {"cp437": [], "utf8": [], "growth": [], "fixed_cp437_ms": [],
                    "fixed_utf8_ms": []} for c in contenders}
    for run in range(runs):
        for c in contenders:
            for charset, extra in (("cp437", ()), ("utf8", (c.utf8_option,))):
                tag = "utf8-%s-%s-%d" % (c.name, charset, run)
                cpu_small, _ = screen_cpu(c, root, tag + "-small", small, extra)
                cpu_big, sent = screen_cpu(c, root, tag + "-big", big, extra)
                out[c.name][charset].append(max(cpu_big - cpu_small, 0.0) * 1e9 / size)
                out[c.name]["fixed_%s_ms" % charset].append(cpu_small * 1000)
                if charset == "utf8":
                    out[c.name]["growth"].append(sent / size)
    return {name: {k: median(v) for k, v in figures.items()} for name, figures in out.items()}


class Screens:
    """The generated ANSI screen at each size, written once, for the peer
    as it is and for the door with "{" in front (no paging)."""

    def __init__(self, root):
        self.root = root
        self.made = {}

    def __call__(self, size):
        if size not in self.made:
            path = os.path.join(self.root, "screen-%d" % size)
            data = door_bench.ansi_screen(size + 1)[1:]
            write(path, data)
            write(path + ".nopage", b"{" + data)
            self.made[size] = path
        return self.made[size]


# The table.

def table(results, args, peer_note):
    names = ["tavmer", "peer"]
    rows = []

    def row(measure, render, key, sub=None):
        figures = results.get(key)
        if figures is None:
            return
        cells = []
        for name in names:
            f = figures.get(name)
            if f is not None and sub is not None:
                f = f.get(sub)
            cells.append(render(f) if f is not None else "-")
        if any(cell != "-" for cell in cells):
            rows.append((measure, cells))

    row("short call: CPU (user+sys)", lambda f: "%.1f ms (%.1f + %.1f)" % (
        f["cpu_ms"], f["user_ms"], f["sys_ms"]), "call")
    if "call" in results:
        floor = results["call"]["true"]["cpu_ms"]
        rows.append(("  floor: spawn + exit of `true`", ["%.1f ms" % floor] * len(names)))
    row("short call: wake-ups (vol+invol)", lambda f: "%d (%d + %d)" % (
        f["voluntary"] + f["involuntary"], f["voluntary"], f["involuntary"]), "call")
    row("short call: wall time", lambda f: "%.2f s" % f["wall_s"], "call")
    row("  of which from X to the exit", lambda f: "%.2f s, %.1f ms CPU, %d wake-ups" % (
        f["end_s"], f["end_cpu_ms"], f["end_wakeups"]), "call")
    if "start" in results:
        cat = results["start"]["cat"]
        row("exec -> first byte, p50 / p90", lambda f: "%.2f / %.2f ms" % (
            f["p50_ms"], f["p90_ms"]), "start")
        rows.append(("  floor: spawn + `cat` of 1 byte", ["%.2f / %.2f ms" % (
            cat["p50_ms"], cat["p90_ms"])] * 2))
    for count in args.idle_counts:
        row("%d idle nodes: PSS / private each" % count, lambda f: "%.0f / %.0f kB" % (
            f["pss_kb"], f["private_kb"]), "memory", count)
        row("%d idle nodes: PSS in all" % count, lambda f: "%.1f MiB" % f["total_pss_mb"],
            "memory", count)
        row("%d idle nodes: exec -> first byte of one more, p50" % count,
            lambda f: "%.2f ms" % f["start_p50_ms"], "memory", count)
        row("%d idle nodes: all hang up, until all exited" % count,
            lambda f: "%.3f s%s" % (f["hangup_s"], ", %d killed after %.0f s" % (
                f["killed"], args.hangup_limit) if f["killed"] else ""), "memory", count)
    for count in args.busy_counts:
        row("%d busy doors: aggregate" % count, lambda f: "%.0f MB/s in %.2f s" % (
            f["mb_s"], f["seconds"]), "busy", count)
        row("%d busy doors: door CPU" % count, lambda f: "%.1f ns/byte (reader %.1f)" % (
            f["ns_byte"], f["reader_ns_byte"]), "busy", count)
    for label, rate, period in parse_callers(args.callers, args.tick_ms):
        name = "%d B/s caller" % rate
        if "@" in label:
            name += ", a read every %.0f ms" % (period * 1000)
        row(name + ": CPU per byte taken", lambda f: "%.2f us (%.2f all in)" % (
            f["ns_byte"] / 1000, f["all_in_ns_byte"] / 1000), "paced", label)
        row(name + ": wake-ups", lambda f: "%.1f/s over %.1f s (%d all in)" % (
            f["wakeups_s"], f["seconds"], f["all_in_wakeups"]), "paced", label)
        row(name + ": bytes taken", lambda f: "%.0f B/s" % f["delivered"], "paced", label)
    row("UTF-8 caller: CPU per screen byte", lambda f: "%.1f vs %.1f ns = %.2fx" % (
        f["utf8"], f["cp437"], f["utf8"] / f["cp437"] if f["cp437"] else float("nan")),
        "utf8")
    row("UTF-8 caller: bytes sent per screen byte", lambda f: "%.2f" % f["growth"], "utf8")
    row("  the same call with a 1 KiB screen, UTF-8 / CP437", lambda f: "%.1f / %.1f ms CPU" % (
        f["fixed_utf8_ms"], f["fixed_cp437_ms"]), "utf8")
    row("idle at a prompt: wake-ups", lambda f: "%.3f/s over %.0f s, %.4f%% of a core" % (
        f["wakeups_s"], f["seconds"], f["cpu_pct"]), "idle")
    row("idle at a prompt: longest sleep seen", lambda f: "%.1f s" % f["longest"], "idle")

    width = max(len(m) for m, _ in rows) if rows else 10
    print()
    print("What a host pays (%s)" % peer_note)
    print("| %-*s | tavmer | peer |" % (width, "measure"))
    print("|%s|---|---|" % ("-" * (width + 2)))
    for measure, cells in rows:
        print("| %-*s | %s |" % (width, measure, " | ".join(cells)))
    notes = results.get("notes", [])
    for note in notes:
        print("- " + note)


def split_results(results):
    """Turns the sections' {contender: figures} into {section: {contender:
    figures}} as the table reads them."""
    out = {}
    for key in ("call", "start", "memory", "busy", "utf8"):
        if key in results:
            out[key] = results[key]
    if "paced_idle" in results:
        out["paced"] = {n: f["paced"] for n, f in results["paced_idle"].items() if f["paced"]}
        out["idle"] = {n: f["idle"] for n, f in results["paced_idle"].items() if f["idle"]}
    out["notes"] = results.get("notes", [])
    return out


def add_arguments(parser):
    group = parser.add_argument_group("what a host pays")
    group.add_argument("--peers", default=os.environ.get("TAVMER_PEERS", "/work/shared/peers"),
                       help="the peer's source tarball and doors")
    group.add_argument("--peer-build", default=None,
                       help="where the peer is built (default: beside the binary, peer/)")
    group.add_argument("--no-peer", action="store_true", help="leave the peer's column out")
    group.add_argument("--calls", type=int, default=10, help="short calls of each")
    group.add_argument("--starts", type=int, default=100, help="starts of each, for first byte")
    group.add_argument("--idle-counts", default="100,1000", help="idle nodes at once")
    group.add_argument("--hangup-limit", type=float, default=60.0)
    group.add_argument("--starts-beside", type=int, default=20,
                       help="starts of one more door while the idle nodes wait")
    group.add_argument("--busy-counts", default="50,200", help="busy doors at once")
    group.add_argument("--busy-mib", type=float, default=800.0,
                       help="MiB all busy doors send together")
    group.add_argument("--readers", type=int, default=6, help="reader processes when busy")
    group.add_argument("--callers", default="960,5600,5600@50",
                       help="slow callers: bytes a second, @ms between reads (default a tick)")
    group.add_argument("--window", type=float, default=40.0,
                       help="seconds of the idle window and of a slow caller's screen")
    group.add_argument("--tick-ms", type=float, default=10.0,
                       help="how often a slow caller takes what its speed allows")
    group.add_argument("--utf8-mib", type=float, default=4.0)
    group.add_argument("--utf8-runs", type=int, default=5)


def apply_quick(args):
    args.calls, args.starts, args.idle_counts, args.busy_counts = 3, 10, "5", "4"
    args.starts_beside = 3
    args.busy_mib, args.window, args.utf8_mib, args.utf8_runs = 16.0, 5.0, 0.25, 1


def counts(text):
    return [int(x) for x in text.split(",") if x.strip()]


def run(args, binary, sections):
    """Runs the chosen sections and prints their table."""
    args.idle_counts = counts(args.idle_counts) if isinstance(args.idle_counts, str) \
        else args.idle_counts
    args.busy_counts = counts(args.busy_counts) if isinstance(args.busy_counts, str) \
        else args.busy_counts
    notes = []
    contenders = [tavmer_contender(binary)]
    if args.no_peer:
        note = "peer left out (--no-peer)"
    else:
        out = args.peer_build or os.path.join(os.path.dirname(binary), "peer")
        doors, why = peer_build.build(args.peers, out)
        if doors:
            contenders.append(peer_contender(doors))
            note = "peer: OpenDoors %s, its small doors from %s" % (
                peer_build.version(out), args.peers)
        else:
            note = "no peer column: " + why
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    want = 4 * max(args.idle_counts + args.busy_counts + [64]) + 256
    if soft < want:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(want, hard), hard))
    root = tempfile.mkdtemp(prefix="tavmer-host-")
    DOOR_ENV["XDG_RUNTIME_DIR"] = os.path.join(root, "run")
    os.mkdir(DOOR_ENV["XDG_RUNTIME_DIR"], 0o700)
    DOOR_ENV.pop("TERM", None)
    screens_dir = tempfile.mkdtemp(prefix="tavmer-host-screens-")
    nodes = os.path.join(root, "n")
    os.makedirs(nodes)
    screens = Screens(screens_dir)
    results = {"notes": notes}
    try:
        if "call" in sections:
            results["call"] = short_calls(contenders, nodes, args.calls)
        if "start" in sections:
            results["start"] = first_bytes(contenders, nodes, args.starts)
        if "memory" in sections:
            results["memory"] = idle_nodes(contenders, nodes, args.idle_counts,
                                           args.hangup_limit, args.starts_beside)
        if "busy" in sections:
            results["busy"] = busy(contenders, nodes, args.busy_counts, args.busy_mib,
                                   args.readers, screens)
        if "paced" in sections or "idle" in sections:
            callers = parse_callers(args.callers, args.tick_ms) if "paced" in sections else []
            results["paced_idle"] = paced_and_idle(contenders, nodes, callers, args.window,
                                                   screens, "oddoor", args.tick_ms / 1000)
            if "idle" not in sections:
                for f in results["paced_idle"].values():
                    f["idle"] = {}
        if "utf8" in sections:
            results["utf8"] = utf8(contenders, nodes, int(args.utf8_mib * (1 << 20)),
                                   args.utf8_runs, screens)
    finally:
        shutil.rmtree(root, ignore_errors=True)
        shutil.rmtree(screens_dir, ignore_errors=True)
    table(split_results(results), args, note)
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default="build-release/tavmer")
    parser.add_argument("--only", default=",".join(SECTIONS),
                        help="sections, from: " + ", ".join(SECTIONS))
    parser.add_argument("--quick", action="store_true")
    add_arguments(parser)
    args = parser.parse_args()
    if args.quick:
        apply_quick(args)
    binary = os.path.abspath(args.binary)
    if not os.access(binary, os.X_OK):
        sys.exit("no binary at %s (make bench-build)" % binary)
    sections = [s for s in args.only.split(",") if s]
    unknown = set(sections) - set(SECTIONS)
    if unknown:
        sys.exit("unknown section %s; from: %s" % (", ".join(sorted(unknown)),
                                                   ", ".join(SECTIONS)))
    run(args, binary, sections)


if __name__ == "__main__":
    main()
