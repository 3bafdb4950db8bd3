#!/bin/sh
# Writes the stage's work music placeholders: "builder-work-listen-5.mp3" to
# "builder-work-listen-14.mp3", each one second of silence as MPEG-1 Layer III
# frames (128 kbit/s, 44.1 kHz, mono: 417 bytes a frame, a zero side
# information and no audio data). Usage: work_music.sh <folder>
set -eu
mkdir -p "$1"
for n in 5 6 7 8 9 10 11 12 13 14; do
  file="$1/builder-work-listen-$n.mp3"
  : > "$file.tmp"
  i=0
  while [ $i -lt 38 ]; do
    printf '\377\373\220\304' >> "$file.tmp"
    head -c 413 /dev/zero >> "$file.tmp"
    i=$((i + 1))
  done
  # Replaced only when the bytes differ, so an unchanged stage stays as it is.
  if cmp -s "$file.tmp" "$file"; then rm "$file.tmp"; else mv "$file.tmp" "$file"; fi
done
