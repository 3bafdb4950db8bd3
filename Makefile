# The two commands of the README. Both install what is missing first.
.PHONY: run test bench build-release build-test clean

JOBS ?= $(shell nproc)
# ccache hits across clones and worktrees: paths are made relative to here.
export CCACHE_BASEDIR := $(CURDIR)
# Debug builds would otherwise fold the working folder into every hash.
export CCACHE_NOHASHDIR := 1
RELEASE_DIR := build/release
TEST_DIR := build/test

run: build-release
	$(RELEASE_DIR)/stage/bin/zembrook-desktop

test: build-test
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS)

build-release:
	./scripts/install-deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEMBROOK_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)

build-test:
	./scripts/install-deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEMBROOK_SANITIZE=ON -DZEMBROOK_WERROR=ON -DZEMBROOK_BENCH=ON
	cmake --build $(TEST_DIR) -j $(JOBS)

# Benchmarks build in Release beside the staged program; see bench/README.md.
bench:
	./scripts/install-deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEMBROOK_TESTS=OFF -DZEMBROOK_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	cd app && npm run --silent bench

clean:
	rm -rf build
