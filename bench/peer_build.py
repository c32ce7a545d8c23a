#!/usr/bin/env python3
"""Builds the peer the host bench measures the door against: the OpenDoors
kit from its source tarball and the small doors written against it, into a
directory of their own (build-release/peer by default).

The build is kept and reused while the tarball and the doors' sources are
the same; anything missing (the tarball, gcc, cmake) or failing is a reason
to leave the peer's column out, never an error of the bench.
"""

import glob
import hashlib
import os
import shutil
import subprocess
import sys
import tarfile

DOORS = ("oddoor", "oddoor_call", "oddoor_chunk", "oddoor_emu")
JOBS = os.environ.get("JOBS", "6")


def fingerprint(tarball, sources):
    digest = hashlib.sha256()
    for path in [tarball] + sources:
        with open(path, "rb") as f:
            digest.update(hashlib.sha256(f.read()).digest())
    return digest.hexdigest()


def version(out):
    try:
        with open(os.path.join(out, "src", "OpenDoors", "VERSION")) as f:
            return f.read().strip()
    except OSError:
        return "(version unknown)"


def run_logged(argv, log, cwd=None):
    with open(log, "ab") as f:
        f.write(("$ %s\n" % " ".join(argv)).encode())
        f.flush()
        return subprocess.run(argv, cwd=cwd, stdout=f, stderr=subprocess.STDOUT).returncode == 0


def build(peers, out):
    """Returns ({door name: path}, "") or ({}, why there is no peer)."""
    tarballs = sorted(glob.glob(os.path.join(peers, "OpenDoors-*.tar.gz")))
    if not tarballs:
        return {}, "no OpenDoors-*.tar.gz in %s (--peers=DIR)" % peers
    sources = [os.path.join(peers, door + ".c") for door in DOORS]
    missing = [s for s in sources if not os.path.exists(s)]
    if missing:
        return {}, "the peer's doors are missing: %s" % ", ".join(missing)
    for tool in ("gcc", "cmake"):
        if shutil.which(tool) is None:
            return {}, "%s is not installed, so the peer cannot be built" % tool
    doors = {door: os.path.join(out, door) for door in DOORS}
    stamp = os.path.join(out, "stamp")
    wanted = fingerprint(tarballs[-1], sources)
    try:
        with open(stamp) as f:
            if f.read().strip() == wanted and all(os.access(d, os.X_OK)
                                                  for d in doors.values()):
                return doors, ""
    except OSError:
        pass
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    log = os.path.join(out, "build.log")
    src = os.path.join(out, "src")
    print("building the peer from %s into %s" % (tarballs[-1], out), file=sys.stderr)
    with tarfile.open(tarballs[-1]) as tar:
        tar.extractall(src, filter="data")
    kit = os.path.join(src, "OpenDoors")
    if not os.path.isdir(kit):
        return {}, "the tarball holds no OpenDoors directory"
    steps = [
        ["cmake", "-S", kit, "-B", os.path.join(kit, "build"), "-DCMAKE_BUILD_TYPE=Release",
         "-DBUILD_TESTING=OFF", "-DOPENDOORS_BUILD_SHARED=OFF"],
        ["cmake", "--build", os.path.join(kit, "build"), "-j", JOBS],
    ]
    library = os.path.join(kit, "build", "lib", "libODoors.a")
    for door, source in zip(DOORS, sources):
        steps.append(["gcc", "-O2", "-o", doors[door], source, "-I" + os.path.join(kit, "include"),
                      library, "-lpthread"])
    for step in steps:
        if not run_logged(step, log):
            return {}, "the peer's build failed (%s)" % log
    with open(stamp, "w") as f:
        f.write(wanted + "\n")
    return doors, ""


if __name__ == "__main__":
    found, reason = build(sys.argv[1] if len(sys.argv) > 1 else "/work/shared/peers",
                          sys.argv[2] if len(sys.argv) > 2 else "build-release/peer")
    print("\n".join("%s %s" % kv for kv in found.items()) or reason)
