#!/usr/bin/env python3
"""Door CPU per screen byte, CP437 and UTF-8, headless and with the view.

The screen runs of bench/door_bench.py (the same generated ANSI screen,
the same socketpair caller, the same CPU less a 1 KiB run), for one or
more binaries taking turns, so that two builds can be compared in one run
on a busy machine. A caller on --charset=utf8 is the door started with
the option by a wrapper script. Prints the median of each figure and the
caller's bytes (the first 64 bits of their SHA-256) for each binary.

Figures come from this program only; no test times anything.
"""

import argparse
import os
import shutil
import statistics
import sys
import tempfile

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


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", action="append", help="may be given more than once")
    parser.add_argument("--mib", type=float, default=4.0)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--modes", default=",".join(MODES))
    args = parser.parse_args()
    binaries = [os.path.abspath(b) for b in (args.binary or ["build-release/tavmer"])]
    modes = args.modes.split(",")
    root = tempfile.mkdtemp(prefix="tavmer-output-")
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
