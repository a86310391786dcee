# One entry point for building, running, testing and benchmarking. Every target installs what
# is missing first (scripts/setup is quick when everything is present).
SHELL := /bin/bash
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 20

.PHONY: setup build run test test-unit test-ui test-asan fuzz bench clean

setup:
	@bash scripts/setup

build: setup
	@cmake --preset default >/dev/null
	@cmake --build build -j $(JOBS)

run: build
	@if [ -x build/twlauncher ]; then exec build/twlauncher; \
	else echo "The launcher window is not built yet. The native side runs behind loopback HTTP: build/src/twlauncher-devhost --port 0"; fi

test-unit: build
	@ctest --test-dir build --output-on-failure -j $(JOBS)

# The page: unit tests, the build, and browser tests against the devhost serving that build.
test-ui: build
	@cd ui && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
	@cd ui && npm test
	@cd ui && npm run build >/dev/null
	@TW_DEVHOST=$(CURDIR)/build/src/twlauncher-devhost node ui/e2e/run.mjs

test-asan: setup
	@cmake --preset asan >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir build-asan --output-on-failure -j $(JOBS)

fuzz: setup
	@cmake --preset fuzz >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@bash scripts/fuzz $(FUZZ_SECONDS)

test: test-unit test-ui test-asan fuzz

bench: setup
	@cmake --preset default >/dev/null
	@cmake --build build -j $(JOBS) --target tw_bench
	@bash scripts/bench

clean:
	rm -rf build build-asan build-fuzz ui/build
