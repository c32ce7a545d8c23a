# Top-level entry points. `make` builds build/tavmer, `make test` runs every
# test in the plain and the sanitizer build, `make demo` runs the demo node,
# `make install` puts the optimised door, its man page, docs and examples
# under PREFIX (in DESTDIR when given), `make pictures` re-makes the README's
# pictures from a real run.

# The door needs a compiler, CMake and ncursesw; the tests add GoogleTest,
# tmux (the sysop's terminal in the end-to-end tests) and groff (the man
# page's check).
BUILD_PACKAGES := g++ cmake make libncurses-dev
# The probe's real clients (docs/terminals.md): telnet, plink, C-Kermit, GNU screen.
# libfaketime runs the door's clock fast in the end-to-end tests that would
# otherwise wait out its minutes and its farewell (tests/e2e/fast_clock.h).
TEST_PACKAGES := libgtest-dev tmux groff-base inetutils-telnet putty-tools ckermit screen libfaketime
PICTURE_PACKAGES := tmux python3
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The fuzz programs are built with clang and libFuzzer.
FUZZ_PACKAGES := clang libclang-rt-14-dev
FUZZ_SECONDS ?= 5
FUZZ_LONG_SECONDS ?= 600
BUILD_TYPE ?= Debug
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all deps deps-test test test-plain test-asan test-hosts fuzz fuzz-test fuzz-long demo \
	demo-remote release release-bin bench bench-build install uninstall deb deb-test pictures clean \
	format lint

all: build/tavmer

deps:
	@./scripts/ensure-packages --for "building the door" $(BUILD_PACKAGES)

deps-test: deps
	@./scripts/ensure-packages --for "the tests" $(TEST_PACKAGES)

build/Makefile: CMakeLists.txt | deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build-asan/Makefile: CMakeLists.txt | deps-test
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTAVMER_SANITIZE=ON -DTAVMER_TESTS=ON

build-release/Makefile: CMakeLists.txt | deps
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release

build/tavmer: build/Makefile FORCE
	cmake --build build -j $(JOBS) --target tavmer

# The optimised door alone: the binary a sysop runs (and the demo).
build-release/tavmer: build-release/Makefile FORCE
	cmake --build build-release -j $(JOBS) --target tavmer

release-bin: build-release/tavmer

# The optimised build of everything, tests included, and its tests.
release: build-release/Makefile deps-test
	cmake -S . -B build-release -DTAVMER_TESTS=ON
	cmake --build build-release -j $(JOBS)
	cd build-release && ctest --output-on-failure -j $(JOBS)

test: test-plain test-asan fuzz-test

# Benchmarks of the optimised build: the whole door on real lines (one
# table), what each door process costs a host of many nodes
# (bench/host_cost.py; HOST_COST_ARGS=--peer=DOOR measures another kit's
# door beside it) and the console's micro-benchmarks. Never part of `make test`;
# CI may run bench-build, but figures come only from a quiet machine.
BENCH_PACKAGES := libbenchmark-dev
bench-build: build-release/Makefile deps-test
	@./scripts/ensure-packages --for "the benchmarks" $(BENCH_PACKAGES)
	cmake -S . -B build-release -DTAVMER_TESTS=ON
	cmake --build build-release -j $(JOBS) --target tavmer tavmer_bench

# The peer door beside ours: the OpenDoors source tarball and the small
# doors written against it, built into build-release/peer when gcc and
# cmake are there; without them the peer's column is left out, with a note.
# BENCH_ARGS picks sections and scale, e.g. BENCH_ARGS="--quick" or
# BENCH_ARGS="--only=call,memory --idle-counts=100".
PEERS ?= $(abspath ../shared/peers)
bench: bench-build
	python3 bench/door_bench.py --binary build-release/tavmer --peers=$(PEERS) $(BENCH_ARGS)
	python3 bench/call_wakeups.py --binary build-release/tavmer
	python3 bench/host_cost.py --binary build-release/tavmer $(HOST_COST_ARGS)
	./build-release/tavmer_bench --benchmark_min_time=0.2

build-fuzz/Makefile: CMakeLists.txt | deps-test
	@./scripts/ensure-packages --for "the fuzz programs" $(FUZZ_PACKAGES)
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DTAVMER_FUZZ=ON -DTAVMER_TESTS=ON

fuzz: build-fuzz/Makefile
	cmake --build build-fuzz -j $(JOBS) --target fuzz_all

# Every fuzz program over its corpus and a few seconds more; fuzz-long
# runs each for FUZZ_LONG_SECONDS of its own processor's time (FUZZ_JOBS at
# once, one per processor by default) and prints each one's executions and
# coverage; docs/fuzzing.md records such a run.
fuzz-test: fuzz
	./scripts/run-fuzz build-fuzz $(FUZZ_SECONDS)

fuzz-long: fuzz
	./scripts/run-fuzz build-fuzz $(FUZZ_LONG_SECONDS)

# A build first made without GoogleTest is told to build the tests now.
test-plain: build/Makefile deps-test
	cmake -S . -B build -DTAVMER_TESTS=ON
	cmake --build build -j $(JOBS)
	cd build && ctest --output-on-failure -j $(JOBS)

test-asan: build-asan/Makefile
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j $(JOBS)

# The door under the real hosts (tests/hosts/run): Magicka and ENiGMA built
# from their archives in ../shared/hosts (TAVMER_HOSTS_SRC) and kept in
# TAVMER_HOSTS_CACHE, openbsd-inetd, systemd-socket-activate and agetty,
# a telnet caller in tmux. The door is installed as `make install
# PREFIX=...` installs it, from a build of its own, into a stage whose
# PREFIX the samples then name. HOSTS picks some (default: all).
HOSTS_PACKAGES := inetutils-telnet tmux luit socat openbsd-inetd systemd util-linux iproute2 python3 \
	build-essential libssh-dev libssl-dev libsqlite3-dev libvips-dev
HOSTS_DIR := build-hosts
HOSTS ?=
test-hosts: deps
	@./scripts/ensure-packages --for "the host tests" $(HOSTS_PACKAGES)
	@command -v npm >/dev/null || ./scripts/ensure-packages --for "ENiGMA" nodejs npm
	cmake -S . -B $(HOSTS_DIR)/release -DCMAKE_BUILD_TYPE=Release
	cmake --build $(HOSTS_DIR)/release -j $(JOBS) --target tavmer
	rm -rf $(HOSTS_DIR)/stage
	cmake --install $(HOSTS_DIR)/release --prefix "$(CURDIR)/$(HOSTS_DIR)/stage"
	./tests/hosts/run $(HOSTS_DIR)/stage $(HOSTS_DIR)/work $(HOSTS)

# The optimised door alone; installing needs no test package. What was
# installed is listed in build-release/install_manifest.txt (and the
# DESTDIR it went under in build-release/install_destdir), which uninstall
# removes again: under the DESTDIR given, else under the one recorded.
install: build-release/Makefile
	cmake --build build-release -j $(JOBS) --target tavmer
	DESTDIR="$(DESTDIR)" cmake --install build-release --prefix "$(PREFIX)"
	@printf '%s\n' "$(DESTDIR)" > build-release/install_destdir

uninstall:
	dest="$(DESTDIR)"; [ -n "$$dest" ] || dest=$$(cat build-release/install_destdir 2>/dev/null); \
	DESTDIR="$$dest" cmake -DMANIFEST=build-release/install_manifest.txt -P scripts/uninstall.cmake
	@rm -f build-release/install_destdir

# The Debian package of what `make install PREFIX=/usr` installs, made
# by CPack from the optimised build: build-release/tavmer_VERSION_ARCH.deb.
# dpkg-dev works out its dependencies; deb-test installs it into a root of
# its own with dpkg, runs it and removes it again (scripts/check_deb).
DEB_PACKAGES := dpkg-dev
DEB_TEST_PACKAGES := lintian
deb: build-release/Makefile
	@./scripts/ensure-packages --for "the Debian package" $(DEB_PACKAGES)
	cmake --build build-release -j $(JOBS) --target tavmer
	cd build-release && cpack -G DEB

deb-test: deb
	@./scripts/ensure-packages --for "checking the Debian package" $(DEB_TEST_PACKAGES)
	./scripts/check_deb build-release/tavmer_*.deb

pictures: build/tavmer
	@./scripts/ensure-packages --for "the pictures" $(PICTURE_PACKAGES)
	./scripts/pictures/make_pictures build/tavmer docs/pictures

# The demo runs on a copy of demo/, so the credit file and the node stay
# as committed.
demo: build-release/tavmer
	@rm -rf build-release/demo-node && cp -r demo build-release/demo-node
	cd build-release/demo-node && ../tavmer TAVMER.CNF

demo-remote: build-release/tavmer
	@rm -rf build-release/demo-node && cp -r demo build-release/demo-node
	@echo "Waiting for a telnet caller on 127.0.0.1:2323 (telnet 127.0.0.1 2323)"
	cd build-release/demo-node && ../tavmer --line=listen:127.0.0.1:2323 REMOTE.CNF

format:
	clang-format -i $$(find src tests bench -name '*.cpp' -o -name '*.h')

# The formatting and clang-tidy's checks (.clang-tidy), read through the
# plain build's compile commands; CI runs it before the tests.
LINT_PACKAGES := clang-format clang-tidy
lint: build/Makefile
	@./scripts/ensure-packages --for "the lint" $(LINT_PACKAGES)
	./scripts/lint build

clean:
	rm -rf build build-asan build-release build-fuzz build-hosts

FORCE:
