#!/usr/bin/env bash
# How long CI's gate takes: `make test` on a fresh clone of HEAD, pinned to
# two cores as on a small CI runner, three times:
#   warm   with ccache as it stands (CI builds right after your own build),
#   cold   with ccache off (CCACHE_DISABLE=1), in a second fresh clone,
#   load   the suite again in the warm clone with a two-core spinner on the
#          same cores beside it, to show whether any case fails under load.
# It prints the build and test minutes of each run, the ten slowest cases of
# each, ccache's hits during the warm build, and every failed case. Not part
# of `make test`: it takes over an hour.
#
#   bench/ci_time.sh                 (from anywhere inside the repository)
#
# CI_TIME_CPUS (default 0,1) and CI_TIME_JOBS (default 2) choose the cores
# and the job count, e.g. CI_TIME_CPUS=0-7 CI_TIME_JOBS=8 for an 8-core
# figure. CI_TIME_RUNS (default "warm cold load") chooses the runs, in order:
# "warm", "cold", and any number of load runs named load, load2, load3…
# (each a whole suite under its own spinners); a load run without a warm run
# before it builds in its own fresh clone first. Logs stay in CI_TIME_OUT (default build/ci-time in the repository);
# the clones are removed at the end. Exits non-zero when any run failed.
set -euo pipefail

repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
head=$(git -C "$repo" rev-parse HEAD)
cpus=${CI_TIME_CPUS:-0,1}
jobs=${CI_TIME_JOBS:-2}
out=${CI_TIME_OUT:-$repo/build/ci-time}
mkdir -p "$out"
out=$(cd "$out" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/zembrook-ci-time.XXXXXX")
spinners=()
# shellcheck disable=SC2317  # run by the trap
cleanup() {
  for pid in "${spinners[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

now() { date +%s; }
minutes() { awk -v s="$1" 'BEGIN { printf "%.1f", s / 60 }'; }

# ccache's hits and misses so far, as "hits misses".
ccache_counts() {
  ccache --print-stats 2>/dev/null | awk -F'\t' '
    $1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { hits += $2 }
    $1 == "cache_miss" { misses += $2 }
    END { print hits + 0, misses + 0 }'
}

# fresh_clone <folder>: a clone of HEAD with nothing of this working copy.
fresh_clone() {
  git clone --quiet --no-local "$repo" "$1"
  git -C "$1" checkout --quiet --detach "$head"
}

# The cases of a ctest log, slowest first: "<seconds> <name> <outcome>".
slowest() {
  sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) [.* ]*\([A-Za-z*][^0-9]*[A-Za-z*]\) *\([0-9.]*\) sec$/\3 \1 \2/p' "$1" |
    sort -rn | head -n 10
}

# failed_cases <ctest log>: the cases ctest listed as failed, one a line.
failed_cases() {
  sed -n '/^The following tests FAILED:/,/^Errors while running CTest/p' "$1" | sed -n 's/^[[:space:]]*[0-9]* - \(.*\)$/\1/p'
}

declare -A build_s test_s status
failed_any=0

# run_suite <name> <clone> [extra env...]: `make build-test`, then
# `make test`, pinned to the cores; logs in $out/<name>-build.log and
# $out/<name>-test.log.
run_suite() {
  local name=$1 clone=$2
  shift 2
  local start middle end build_rc=0 test_rc=0
  start=$(now)
  env "$@" taskset -c "$cpus" make -C "$clone" build-test JOBS="$jobs" >"$out/$name-build.log" 2>&1 || build_rc=$?
  middle=$(now)
  if [ "$build_rc" -eq 0 ]; then
    env "$@" taskset -c "$cpus" make -C "$clone" test JOBS="$jobs" >"$out/$name-test.log" 2>&1 || test_rc=$?
  else
    : >"$out/$name-test.log"
  fi
  end=$(now)
  build_s[$name]=$((middle - start))
  test_s[$name]=$((end - middle))
  if [ "$build_rc" -ne 0 ]; then
    status[$name]="build failed (see $out/$name-build.log)"
    failed_any=1
  elif [ "$test_rc" -ne 0 ]; then
    status[$name]="tests failed"
    failed_any=1
  else
    status[$name]="passed"
  fi
}

echo "ci_time: HEAD $head, cores $cpus, $jobs jobs; logs in $out"

read -r -a runs <<<"${CI_TIME_RUNS:-warm cold load}"
for name in "${runs[@]}"; do
  case "$name" in
    warm)
      fresh_clone "$work/warm"
      read -r hits_before misses_before < <(ccache_counts)
      run_suite warm "$work/warm"
      read -r hits_after misses_after < <(ccache_counts)
      ;;
    cold)
      fresh_clone "$work/cold"
      run_suite cold "$work/cold" CCACHE_DISABLE=1
      rm -rf "$work/cold"
      ;;
    load*)
      if [ ! -d "$work/warm" ]; then
        fresh_clone "$work/warm"
        env taskset -c "$cpus" make -C "$work/warm" build-test JOBS="$jobs" >"$out/$name-prebuild.log" 2>&1 || true
      fi
      # The spinners share the suite's cores: a runner busy with another job.
      cores=$(taskset -c "$cpus" nproc)
      for _ in $(seq "$cores"); do
        taskset -c "$cpus" sh -c 'while :; do :; done' &
        spinners+=("$!")
      done
      run_suite "$name" "$work/warm"
      for pid in "${spinners[@]}"; do kill "$pid" 2>/dev/null || true; done
      spinners=()
      ;;
    *)
      echo "ci_time: unknown run '$name' (warm, cold, load…)" >&2
      exit 2
      ;;
  esac
done

echo
printf '%-6s %10s %10s  %s\n' run "build min" "test min" outcome
for name in "${runs[@]}"; do
  printf '%-6s %10s %10s  %s\n' "$name" "$(minutes "${build_s[$name]}")" "$(minutes "${test_s[$name]}")" "${status[$name]}"
done
if [ -n "${hits_before:-}" ]; then
  echo "warm build: ccache $((hits_after - hits_before)) hits, $((misses_after - misses_before)) misses"
fi
for name in "${runs[@]}"; do
  echo
  echo "ten slowest cases ($name): seconds, case, outcome"
  slowest "$out/$name-test.log" | sed 's/^/  /'
  failed=$(failed_cases "$out/$name-test.log")
  if [ -n "$failed" ]; then
    echo "failed cases ($name):"
    printf '%s\n' "$failed" | sed 's/^/  /'
  fi
done
exit "$failed_any"
