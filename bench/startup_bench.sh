#!/bin/sh
# Start-up of Zembrook beside a bare GTK + WebKitGTK program, in the same run
# under a private X server: the median time from starting the process to its
# page's first sign (Zembrook: the "main_page_finished" mark; the reference:
# the page's first message) and the peak resident memory of the main process
# once its page has loaded.
#
#   bench/startup_bench.sh [build folder] [runs]     (default: build/bench 7)
#
# Build first with `make bench`. Each program runs once untimed (so the data
# folder and the caches exist, as on a person's machine), then the runs
# alternate between the two.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build/bench}
runs=${2:-7}

if [ -z "${ZEMBROOK_BENCH_DISPLAY:-}" ]; then
  export ZEMBROOK_BENCH_DISPLAY=1
  exec "$here/../tests/support/with-display" "$0" "$@"
fi

zembrook="$build/stage/bin/zembrook-desktop"
reference="$build/bench/reference_webview"
for program in "$zembrook" "$reference"; do
  [ -x "$program" ] || { echo "startup_bench: $program is missing; run make bench" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache" \
  XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"

now_ms() { date +%s%3N; }

# run <program> <pattern>: prints "<ms to the first sign> <peak RSS in KiB>".
run() {
  err="$work/err.txt"
  start=$(now_ms)
  "$1" 2>"$err" >/dev/null &
  pid=$!
  deadline=$((start + 60000))
  while ! grep -q "$2" "$err" 2>/dev/null; do
    [ "$(now_ms)" -lt "$deadline" ] || { echo "startup_bench: $1 gave no sign" >&2; kill -9 "$pid"; exit 1; }
    sleep 0.01
  done
  wall=$(grep -m1 "$2" "$err" | awk -F: '{print $NF}')
  rss=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
  echo "$((wall - start)) $rss"
}

median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : int((v[NR/2] + v[NR/2+1]) / 2)}'; }

run "$zembrook" "startup_phase:main_page_finished:" >/dev/null
run "$reference" "first_page_message:" >/dev/null
: >"$work/zembrook.txt"
: >"$work/reference.txt"
i=0
while [ "$i" -lt "$runs" ]; do
  run "$zembrook" "startup_phase:main_page_finished:" >>"$work/zembrook.txt"
  run "$reference" "first_page_message:" >>"$work/reference.txt"
  i=$((i + 1))
done

z_ms=$(cut -d' ' -f1 "$work/zembrook.txt" | median)
r_ms=$(cut -d' ' -f1 "$work/reference.txt" | median)
z_rss=$(cut -d' ' -f2 "$work/zembrook.txt" | median)
r_rss=$(cut -d' ' -f2 "$work/reference.txt" | median)
echo "runs: $runs each"
echo "reference: median ${r_ms} ms to the first page message, peak RSS ${r_rss} KiB"
echo "zembrook:  median ${z_ms} ms to main_page_finished, peak RSS ${z_rss} KiB"
awk -v z="$z_ms" -v r="$r_ms" 'BEGIN { printf "ratio: %.2f (target at most 1.30)\n", z / r }'
