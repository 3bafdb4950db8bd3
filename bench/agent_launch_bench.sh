#!/bin/sh
# The agent-launch round trip beside a bare second launch, in the same run,
# against one running program under a private X server and session bus.
#
#   round trip:     `zembrook-desktop --open-game <folder>` from its start to
#                   its exit, which comes once it has read the answer the
#                   running program wrote (the client polls every 250 ms)
#   second launch:  `zembrook-desktop` with no request, which hands its
#                   arguments over and exits at once
#   hand-off:       from the moment the running program began writing the
#                   answer file (its log line "agent_launch_answer_written:<µs>",
#                   wall clock, logged once the file is in place) to the
#                   moment the client had read it (its first output line
#                   arriving here), and to the client's exit
#
# The hand-off is the figure to judge against two of the client's poll
# periods: the round trip and the bare launch each hold whole process starts,
# which on a loaded machine outweigh it.
#
#   bench/agent_launch_bench.sh [build folder] [runs]   (default: build/bench 15)
#
# Build first with `make bench` (or pass build/test for the test build).
# Prints the median of each and their difference, which should stay within
# two of the client's poll periods.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build/bench}
runs=${2:-15}

if [ -z "${ZEMBROOK_BENCH_DISPLAY:-}" ]; then
  export ZEMBROOK_BENCH_DISPLAY=1
  exec "$here/../tests/support/with-display" "$0" "$@"
fi

zembrook="$build/stage/bin/zembrook-desktop"
[ -x "$zembrook" ] || { echo "agent_launch_bench: $zembrook is missing; run make bench" >&2; exit 1; }

work=$(mktemp -d)
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache" \
  XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run" ASAN_OPTIONS=detect_leaks=0
mkdir -p "$HOME" "$work/run" "$work/game"
chmod 700 "$work/run"

now_ms() { date +%s%3N; }
now_us() { date +%s%6N; }
median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : int((v[NR/2] + v[NR/2+1]) / 2)}'; }

"$zembrook" 2>"$work/app.txt" >/dev/null &
app=$!
trap 'kill -TERM "$app" 2>/dev/null; wait "$app" 2>/dev/null; rm -rf "$work"' EXIT
deadline=$(( $(now_ms) + 90000 ))
while ! grep -q "startup_phase:main_page_finished:" "$work/app.txt" 2>/dev/null; do
  [ "$(now_ms)" -lt "$deadline" ] || { echo "agent_launch_bench: the program gave no sign" >&2; exit 1; }
  sleep 0.05
done

: >"$work/round.txt"
: >"$work/bare.txt"
: >"$work/read.txt"
: >"$work/exit.txt"
i=0
while [ "$i" -lt "$runs" ]; do
  start=$(now_ms)
  "$zembrook" >/dev/null 2>&1 || true
  echo $(( $(now_ms) - start )) >>"$work/bare.txt"
  answers_before=$(grep -c "^agent_launch_answer_written:" "$work/app.txt" || true)
  start=$(now_ms)
  # The client writes its report once it has read the answer: the first
  # line's arrival is the read.
  { "$zembrook" --open-game "$work/game" 2>&1 || true; } \
    | { IFS= read -r first && now_us >"$work/read_at" && printf '%s\n' "$first"; cat; } >"$work/client.txt"
  exited=$(now_us)
  echo $(( exited / 1000 - start )) >>"$work/round.txt"
  grep -q "Zembrook could not do it\|is open in the editor" "$work/client.txt" \
    || { echo "agent_launch_bench: no answer: $(cat "$work/client.txt")" >&2; exit 1; }
  # The program logs the line just after the client may have read the file.
  deadline=$(( $(now_ms) + 10000 ))
  while [ "$(grep -c "^agent_launch_answer_written:" "$work/app.txt" || true)" -le "$answers_before" ]; do
    [ "$(now_ms)" -lt "$deadline" ] || { echo "agent_launch_bench: the program logged no written answer" >&2; exit 1; }
    sleep 0.01
  done
  written=$(grep "^agent_launch_answer_written:" "$work/app.txt" | tail -n 1 | cut -d: -f2)
  echo $(( $(cat "$work/read_at") - written )) >>"$work/read.txt"
  echo $(( exited - written )) >>"$work/exit.txt"
  i=$((i + 1))
done

bare=$(median <"$work/bare.txt")
round=$(median <"$work/round.txt")
echo "bare second launch:       ${bare} ms (median of $runs)"
echo "agent-launch round trip:  ${round} ms (median of $runs)"
echo "difference:               $((round - bare)) ms"
read_us=$(median <"$work/read.txt")
exit_us=$(median <"$work/exit.txt")
worst_read=$(sort -n "$work/read.txt" | tail -n 1)
echo "answer written -> read:   $((read_us / 1000)).$(printf '%03d' $((read_us % 1000))) ms (median of $runs; worst $((worst_read / 1000)) ms; two poll periods: 500 ms)"
echo "answer written -> exit:   $((exit_us / 1000)).$(printf '%03d' $((exit_us % 1000))) ms (median of $runs)"
