# Top-level entry points. `make` builds build/tavmer, `make test` runs every
# test in the plain and the sanitizer build, `make demo` runs the demo node.

PACKAGES := g++ cmake make libgtest-dev libncurses-dev tmux
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The fuzz programs are built with clang and libFuzzer.
FUZZ_PACKAGES := clang libclang-rt-14-dev
FUZZ_SECONDS ?= 5
FUZZ_LONG_SECONDS ?= 600
BUILD_TYPE ?= Debug

.PHONY: all deps test test-plain test-asan fuzz fuzz-test fuzz-long demo demo-remote release release-bin bench bench-build clean format

all: build/tavmer

deps:
	@./scripts/ensure-packages $(PACKAGES)

build/Makefile: CMakeLists.txt | deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build-asan/Makefile: CMakeLists.txt | deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTAVMER_SANITIZE=ON

build-release/Makefile: CMakeLists.txt | deps
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release

build/tavmer: build/Makefile FORCE
	cmake --build build -j $(JOBS)

# The optimised door alone: the binary a sysop runs (and the demo).
build-release/tavmer: build-release/Makefile FORCE
	cmake --build build-release -j $(JOBS) --target tavmer

release-bin: build-release/tavmer

# The optimised build of everything, tests included, and its tests.
release: build-release/Makefile
	cmake --build build-release -j $(JOBS)
	cd build-release && ctest --output-on-failure -j $(JOBS)

test: test-plain test-asan fuzz-test

# Benchmarks of the optimised build: the whole door on real lines (one
# table) and the console's micro-benchmarks. Never part of `make test`;
# CI may run bench-build, but figures come only from a quiet machine.
BENCH_PACKAGES := libbenchmark-dev
bench-build: build-release/Makefile
	@./scripts/ensure-packages $(BENCH_PACKAGES)
	cmake -S . -B build-release
	cmake --build build-release -j $(JOBS) --target tavmer tavmer_bench

bench: bench-build
	python3 bench/door_bench.py --binary build-release/tavmer $(BENCH_ARGS)
	./build-release/tavmer_bench --benchmark_min_time=0.2

build-fuzz/Makefile: CMakeLists.txt | deps
	@./scripts/ensure-packages $(FUZZ_PACKAGES)
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVMER_FUZZ=ON

fuzz: build-fuzz/Makefile
	cmake --build build-fuzz -j $(JOBS) --target fuzz_all

# Every fuzz program over its corpus and a few seconds more; fuzz-long
# runs each for FUZZ_LONG_SECONDS.
fuzz-test: fuzz
	./scripts/run-fuzz build-fuzz $(FUZZ_SECONDS)

fuzz-long: fuzz
	./scripts/run-fuzz build-fuzz $(FUZZ_LONG_SECONDS)

test-plain: build/Makefile
	cmake --build build -j $(JOBS)
	cd build && ctest --output-on-failure -j $(JOBS)

test-asan: build-asan/Makefile
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j $(JOBS)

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

clean:
	rm -rf build build-asan build-release build-fuzz

FORCE:
