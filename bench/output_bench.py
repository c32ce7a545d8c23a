#!/usr/bin/env python3
"""Door CPU per screen byte, CP437 and UTF-8, headless and with the view.

The screen runs of bench/door_bench.py (the same generated ANSI screen,
the same socketpair caller, the same CPU less a 1 KiB run), for one or
more binaries taking turns, so that two builds can be compared in one run
on a busy machine. A caller on --charset=utf8 is the door started with
the option by a wrapper script. Prints the median of each figure and the
caller's bytes (the first 64 bits of their SHA-256) for each binary.

With --callgrind it counts instructions instead of time: each binary
under valgrind's callgrind, counting only inside the display of the
screen (show_file), a 2 MiB screen less a 1 KiB one, per byte. The count
is the door's own code and the C library's, not the kernel's, and does
not move with the machine's load as time does, but still a few
instructions a byte from run to run: the door's spin while it waits for
the reader (--no-sends leaves out the line's sending with its waits),
and the machine's poll pacing, which follows the clock. Under callgrind
the door runs some fifty times slower and that pacing cuts the screen
into runs shorter than a line, so a run's own cost counts for more than
it does at full speed. --slow-clock 0.02 slows the door's clock as much
(libfaketime), which gives runs as long as at full speed and a count
that repeats to a few thousand instructions.

Figures come from this program only; no test times anything.
"""

import argparse
import glob
import os
import re
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import door_bench  # noqa: E402

MODES = ["cp437-headless", "cp437-view", "utf8-headless", "utf8-view"]


def wrapper(root, binary, charset, index):
    """The binary started with the charset option."""
    if charset == "cp437":
        return binary
    path = os.path.join(root, "door-%d-%s" % (index, charset))
    with open(path, "w") as f:
        f.write('#!/bin/sh\nexec "%s" --charset=%s "$@"\n' % (binary, charset))
    os.chmod(path, 0o755)
    return path


# Entering and leaving it turns the count off and on again inside the
# display: the line's sending of its chunks, its waits for the reader
# among them, whose spin counts more or fewer instructions as the reader
# is quicker or slower.
SENDING = "pc::host::FdLine::send_queued(bool, unsigned long)"


FAKETIME_PATTERNS = ["/usr/lib/*/faketime/libfaketime.so.1", "/usr/lib*/faketime/libfaketime.so.1",
                     "/usr/local/lib/faketime/libfaketime.so.1"]


def faketime_library():
    for pattern in FAKETIME_PATTERNS:
        found = sorted(glob.glob(pattern))
        if found:
            return found[0]
    sys.exit("--slow-clock needs libfaketime (apt-get install faketime)")


def callgrind_wrapper(root, binary, charset, index, out, sends=True, slow=None):
    """The binary under callgrind, counting inside the display only (and
    not in the line's sending when not sends). With slow, the door's clock
    runs that many times as fast (libfaketime), and the count is written
    as the display ends."""
    path = os.path.join(root, "cg-%d-%s" % (index, charset))
    option = "" if charset == "cp437" else " --charset=%s" % charset
    toggles = '"--toggle-collect=show_file(char const*)"'
    if not sends:
        toggles += ' "--toggle-collect=%s"' % SENDING
    clock = ""
    if slow:
        toggles += ' "--dump-after=show_file(char const*)"'
        clock = ('export LD_PRELOAD="%s" FAKETIME="+0 x%s" NO_FAKE_STAT=1 '
                 'FAKETIME_DISABLE_SHM=1\n' % (faketime_library(), slow))
    with open(path, "w") as f:
        f.write('#!/bin/sh\n%sexec valgrind -q --tool=callgrind --callgrind-out-file="%s" '
                '%s "%s"%s "$@"\n' % (clock, out, toggles, binary, option))
    os.chmod(path, 0o755)
    return path


def callgrind_screen(door, root, name, screen, out, slow):
    """One call showing the screen under callgrind; the display's count.
    On a slowed clock the farewell's pauses would last minutes: the count
    was written as the display ended, and the door is killed at the
    prompt after it."""
    if not slow:
        door_bench.run_screen(door, root, name, screen, False)
        return callgrind_count(out)
    call = door_bench.Door(door, door_bench.Node(root, name, screen), False)
    call.read_until(b"\r\n")
    call.read_until(door_bench.ANY_KEY)
    deadline = time.monotonic() + 60
    while not glob.glob(out + ".*") and time.monotonic() < deadline:
        time.sleep(0.1)
    time.sleep(0.5)  # the dump written whole
    call.kill()
    return max((callgrind_count(part) for part in glob.glob(out + "*")), default=0)


def callgrind_count(out):
    """The instructions the run counted, from its summary line."""
    with open(out) as f:
        for line in f:
            found = re.match(r"(summary|totals):\s+(\d+)", line)
            if found:
                return int(found.group(2))
    return 0


def callgrind_figures(root, binary, index, charset, screen, runs, sends, slow):
    """Instructions a screen byte inside the display: the big screen's
    count less the small one's, medians over the runs."""
    per_byte = []
    for run in range(runs):
        counts = []
        for size in (1024, len(screen)):
            out = os.path.join(root, "cg-%d-%s-%d-%d.out" % (index, charset, run, size))
            door = callgrind_wrapper(root, binary, charset, index, out, sends, slow)
            counts.append(callgrind_screen(door, root, "cg-%d-%s-%d-%d" % (
                index, charset, run, size), screen[:size], out, slow))
        per_byte.append((counts[1] - counts[0]) / (len(screen) - 1024))
    return per_byte


def callgrind_main(binaries, root, args):
    screen = door_bench.ansi_screen(int(args.mib * (1 << 20)))
    print("| binary | charset | instructions a screen byte (median; min-max) |")
    print("|---|---|---|")
    for charset in ("cp437", "utf8"):
        for index, binary in enumerate(binaries):
            figures = callgrind_figures(root, binary, index, charset, screen, args.runs,
                                        not args.no_sends, args.slow_clock)
            print("| %s | %s | %.1f (%.1f-%.1f) |" % (
                binary, charset, statistics.median(figures), min(figures), max(figures)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", action="append", help="may be given more than once")
    parser.add_argument("--mib", type=float, default=4.0)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--modes", default=",".join(MODES))
    parser.add_argument("--callgrind", action="store_true",
                        help="count instructions (headless; --mib defaults to 2)")
    parser.add_argument("--no-sends", action="store_true",
                        help="with --callgrind: leave out the line's sending and its waits")
    parser.add_argument("--slow-clock", type=float, metavar="RATE",
                        help="with --callgrind: the door's clock at RATE times its speed "
                             "(0.02 for callgrind's fiftyfold slowing), so that the poll "
                             "pacing cuts the screen into runs as long as at full speed "
                             "and the count no longer follows the clock")
    args = parser.parse_args()
    if args.callgrind and args.mib == parser.get_default("mib"):
        args.mib = 2.0
    binaries = [os.path.abspath(b) for b in (args.binary or ["build-release/tavmer"])]
    modes = args.modes.split(",")
    root = tempfile.mkdtemp(prefix="tavmer-output-")
    if args.callgrind:
        try:
            callgrind_main(binaries, root, args)
        finally:
            shutil.rmtree(root, ignore_errors=True)
        return
    try:
        screen = door_bench.ansi_screen(int(args.mib * (1 << 20)))
        figures = {(b, m): [] for b in range(len(binaries)) for m in modes}
        for run in range(args.runs):
            for mode in modes:
                charset, kind = mode.split("-")
                for index, binary in enumerate(binaries):
                    door = wrapper(root, binary, charset, index)
                    tag = "%s-%d-%d" % (mode, index, run)
                    figures[(index, mode)].append(
                        door_bench.screen_figures(door, root, tag, screen, kind == "view"))
        print("| binary | mode | door CPU ns/byte (median; min-max) | MB/s | caller's bytes |")
        print("|---|---|---|---|---|")
        for index, binary in enumerate(binaries):
            for mode in modes:
                runs = figures[(index, mode)]
                ns = [r["ns_byte"] for r in runs]
                shas = sorted({r["sha"] for r in runs})
                print("| %s | %s | %.2f (%.2f-%.2f) | %.1f | %s |" % (
                    binary, mode, statistics.median(ns), min(ns), max(ns),
                    statistics.median(r["mb_s"] for r in runs), ",".join(shas)))
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
