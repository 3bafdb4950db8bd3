#!/bin/sh
# Prints the counts and digest of a staged component tree, as the program
# proves it: "<files> <bytes> <maxDepth> <treeSha256>". The digest is the
# SHA-256 of "ZEMBROOK_VAVA662_RESOURCE_TREE_V1" NUL followed, for each file
# in byte order of its path relative to the tree, by path NUL size NUL
# sha256 LF. Usage: resource_tree_digest.sh <tree folder>
set -eu
cd "$1"
LC_ALL=C
export LC_ALL
list=$(find . -type f | sed 's|^\./||' | sort)
# The list is split at white space: a staged name never holds any.
if [ "$(find . -type f | wc -l)" -ne "$(printf '%s\n' $list | grep -c .)" ]; then
  echo "resource_tree_digest.sh: a file name in $1 holds white space" >&2
  exit 1
fi
files=0
bytes=0
depth=0
# Straight into the hash: a shell variable cannot hold a NUL byte.
digest=$( {
  printf 'ZEMBROOK_VAVA662_RESOURCE_TREE_V1\000'
  for path in $list; do
    size=$(wc -c < "$path" | tr -d ' ')
    sha=$(sha256sum "$path" | cut -d' ' -f1)
    printf '%s\000%s\000%s\n' "$path" "$size" "$sha"
  done
} | sha256sum | cut -d' ' -f1)
for path in $list; do
  files=$((files + 1))
  bytes=$((bytes + $(wc -c < "$path" | tr -d ' ')))
  components=$(printf '%s' "$path" | tr -cd '/' | wc -c)
  components=$((components + 1))
  if [ "$components" -gt "$depth" ]; then depth=$components; fi
done
printf '%s %s %s %s\n' "$files" "$bytes" "$depth" "$digest"
