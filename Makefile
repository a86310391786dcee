# One entry point for building, running, testing and benchmarking. Every target installs what
# is missing first (scripts/setup is quick when everything is present).
SHELL := /bin/bash
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 20

.PHONY: setup build run test test-unit test-ui test-asan test-windows package-windows fuzz bench bench-report clean

setup:
	@bash scripts/setup

build: setup
	@cmake --preset default >/dev/null
	@cmake --build build -j $(JOBS)

run: build
	@exec build/twlauncher

test-unit: build
	@ctest --test-dir build --output-on-failure -j $(JOBS)

# The page: unit tests, then browser tests (@playwright/test, ui/playwright.config.ts) against the
# devhost serving the page that the build made (the CMake build installs the page's packages and
# builds it into ui/build), and in the real window under Xvfb.
test-ui: build
	@cd ui && npm test
	@cd ui && TW_DEVHOST=$(CURDIR)/build/src/twlauncher-devhost TW_LAUNCHER=$(CURDIR)/build/twlauncher npx playwright test

test-asan: setup
	@cmake --preset asan >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  ctest --test-dir build-asan --output-on-failure -j $(JOBS)

# The Windows build (MinGW-w64 cross compile, the page from the Linux build) and its tests under
# Wine.
test-windows: build
	@cmake --preset windows >/dev/null
	@cmake --build build-windows -j $(JOBS)
	@ctest --test-dir build-windows --output-on-failure -j $(JOBS)

# The Windows installer (build-windows/TWLauncher-Setup-<version>.exe, NSIS): the page from the
# Linux build, then the cross-built launcher with its icon, version and manifest, packed.
package-windows: setup
	@cmake --preset default >/dev/null
	@cmake --build build -j $(JOBS) --target tw_assets
	@cmake --preset windows >/dev/null
	@cmake --build build-windows -j $(JOBS) --target tw_installer
	@ls build-windows/TWLauncher-Setup-*.exe

fuzz: setup
	@cmake --preset fuzz >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@bash scripts/fuzz $(FUZZ_SECONDS)

test: test-unit package test-portable test-ui test-asan fuzz test-windows

# The Debian package (build/twlauncher_<version>_<arch>.deb), validated by scripts/check-package.
# Built before the browser suite in `make test`, whose window test starts the unpacked package.
.PHONY: package
package: setup
	@cmake --preset default >/dev/null
	@cmake --build build -j $(JOBS) --target twlauncher tw_package_files
	@rm -f build/twlauncher_*.deb
	@cd build && cpack -G DEB >/dev/null
	@bash scripts/check-package

# The portable bundle (build/twlauncher-<version>-linux-x86_64.tar.zst) for SteamOS and every
# other x86-64 Linux, built from this machine's libraries by scripts/make-portable.
.PHONY: package-portable test-portable
package-portable: setup
	@cmake --preset default >/dev/null
	@cmake --build build -j $(JOBS) --target twlauncher twlauncher-portable-start
	@bash scripts/make-portable build $$(sed -n 's/^project(twlauncher VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

# The bundle on a root that holds nothing but glibc, and on this system with a fixture home.
test-portable: package-portable
	@bash tests/portable/bare-root-test build/twlauncher-*-linux-x86_64.tar.zst build/e2e-artifacts/portable-bare-root.png; \
	  rc=$$?; [ $$rc = 0 ] || [ $$rc = 77 ] || exit $$rc
	@bash tests/portable/host-smoke-test build/portable/twlauncher/twlauncher; \
	  rc=$$?; [ $$rc = 0 ] || [ $$rc = 77 ] || exit $$rc

bench: setup
	@cmake --preset default >/dev/null
	@cmake --build build -j $(JOBS) --target tw_bench
	@bash scripts/bench

# Every benchmark and comparison in one run, written to bench/RESULTS.md (about ten minutes).
bench-report: setup
	@bash scripts/bench-report

clean:
	rm -rf build build-asan build-fuzz build-windows ui/build
