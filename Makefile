# The two commands of the README. Both install what is missing first.
.PHONY: run test bench build-release build-test clean

JOBS ?= $(shell nproc)
# Every test deadline and time-out is multiplied by ZEMBROOK_TEST_TIME_SCALE
# (tests/support/time_scale.hpp). Unless given, it is taken once, before
# building, from the cores and the one-minute load average: 1 plus the load
# per core, at least 3 on two cores or fewer and 2 on four, at most 10.
ifndef ZEMBROOK_TEST_TIME_SCALE
ZEMBROOK_TEST_TIME_SCALE := $(shell awk -v n="$$(nproc)" '{ s = 1 + $$1 / n; m = n <= 2 ? 3 : (n <= 4 ? 2 : 1); if (s < m) s = m; if (s > 10) s = 10; printf "%.1f", s }' /proc/loadavg)
endif
export ZEMBROOK_TEST_TIME_SCALE
# ccache hits across clones and worktrees: paths are made relative to here.
export CCACHE_BASEDIR := $(CURDIR)
# Debug builds would otherwise fold the working folder into every hash.
export CCACHE_NOHASHDIR := 1
RELEASE_DIR := build/release
TEST_DIR := build/test

run: build-release
	$(RELEASE_DIR)/stage/bin/zembrook-desktop

test: build-test
	@echo "make test: test deadlines times $(ZEMBROOK_TEST_TIME_SCALE)"
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS)

build-release:
	./scripts/install-deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEMBROOK_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)

# The benchmarks build only in `make bench`: no test runs them.
build-test:
	./scripts/install-deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEMBROOK_SANITIZE=ON -DZEMBROOK_WERROR=ON -DZEMBROOK_BENCH=OFF \
	  -DZEMBROOK_TEST_TIME_SCALE=$(ZEMBROOK_TEST_TIME_SCALE) -DZEMBROOK_TEST_JOBS=$(JOBS)
	cmake --build $(TEST_DIR) -j $(JOBS)

# Benchmarks build in Release beside the staged program; see bench/README.md.
bench:
	./scripts/install-deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEMBROOK_TESTS=OFF -DZEMBROOK_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	cd app && npm run --silent bench

clean:
	rm -rf build
