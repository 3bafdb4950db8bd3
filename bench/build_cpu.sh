#!/usr/bin/env bash
# What a cold test build costs per line: the CPU seconds (user + system) of
# every C++ compile and link of a fresh clone's test build, with ccache off,
# divided by the thousands of lines of C++ in src/, tests/ and webview/.
# CPU time, unlike a build's wall time, hardly depends on how many cores the
# build had or how busy the machine was, so two commits measured one after
# the other (or side by side) compare fairly.
#
#   bench/build_cpu.sh [REV]          (REV: a commit, default HEAD)
#
# BUILD_CPU_JOBS (default 2) sets the build's job count and BUILD_CPU_CPUS
# (default: any core) pins it, e.g. BUILD_CPU_CPUS=2,3. The test build is
# configured as that commit's own Makefile configures it (benchmarks
# included when its `build-test` rule built them). Prints one line:
#   <rev> <kloc> kloc, <cpu> CPU s, <cpu/kloc> CPU s per kloc, <wall> s wall
# Not part of `make test`: a cold build takes a long time.
set -euo pipefail

repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
rev=$(git -C "$repo" rev-parse "${1:-HEAD}")
jobs=${BUILD_CPU_JOBS:-2}
pin=()
if [ -n "${BUILD_CPU_CPUS:-}" ]; then pin=(taskset -c "$BUILD_CPU_CPUS"); fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zembrook-build-cpu.XXXXXX")
trap 'rm -rf "$work"' EXIT
log="$work/cpu.log"

git clone --quiet --no-local "$repo" "$work/src"
git -C "$work/src" checkout --quiet --detach "$rev"

# Every compile and link goes through the compiler, so a wrapper in its place
# sees them all; GNU time appends one "<user> <system>" line per call.
mkdir "$work/bin"
for tool in cc:gcc c++:g++; do
  name=${tool%%:*}
  real=$(command -v "${tool##*:}")
  printf '#!/bin/sh\nexec /usr/bin/time -a -o "%s" -f "%%U %%S" "%s" "$@"\n' "$log" "$real" >"$work/bin/$name"
  chmod +x "$work/bin/$name"
done

bench=OFF
if sed -n '/^build-test:/,/^$/p' "$work/src/Makefile" | grep -q 'ZEMBROOK_BENCH=ON'; then bench=ON; fi

(cd "$work/src" && ./scripts/install-deps >/dev/null)
CC="$work/bin/cc" CXX="$work/bin/c++" cmake -S "$work/src" -B "$work/build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DZEMBROOK_SANITIZE=ON -DZEMBROOK_WERROR=ON -DZEMBROOK_BENCH="$bench" >"$work/configure.log"
: >"$log"  # the configure step's own probes are not the build's

start=$(date +%s)
CCACHE_DISABLE=1 "${pin[@]}" ninja -C "$work/build" -j "$jobs" >"$work/build.log" 2>&1 || {
  tail -n 40 "$work/build.log" >&2
  echo "build_cpu: the build of $rev failed" >&2
  exit 1
}
wall=$(($(date +%s) - start))

lines=$(git -C "$work/src" ls-files -z -- 'src/*.cpp' 'src/*.hpp' 'src/*.h' 'tests/*.cpp' 'tests/*.hpp' 'tests/*.h' \
  'webview/*.cpp' 'webview/*.hpp' 'webview/*.h' | (cd "$work/src" && xargs -0 cat) | wc -l)
awk -v rev="${rev:0:10}" -v lines="$lines" -v wall="$wall" -v bench="$bench" '
  { cpu += $1 + $2 }
  END {
    kloc = lines / 1000
    printf "%s %.1f kloc, %.0f CPU s, %.2f CPU s per kloc, %d s wall (benchmarks %s)\n", rev, kloc, cpu, cpu / kloc, wall, bench
  }' "$log"
