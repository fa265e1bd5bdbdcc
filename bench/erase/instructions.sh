#!/usr/bin/env bash
# Instructions executed by the erase call of two kelvane-erase builds on the photos and masks of
# the last erase benchmark: a count that other work on the machine does not disturb, where wall
# times do. Runs each erase on one thread under callgrind, collecting only inside inpaint_image.
#
#   bench/erase/instructions.sh BEFORE AFTER METHOD QUALITY CASE...
#
# BEFORE and AFTER are kelvane-erase executables; each CASE is a folder name under
# bench/erase/out/ (written by erase_bench.py). Prints one line per case: the two counts in
# billions and the change. Set JOBS to run more erases at once (default 3; each needs about
# 15 times the memory of a plain run).
set -euo pipefail
[ $# -ge 5 ] || { sed -n '2,11p' "$0"; exit 2; }
before=$1 after=$2 method=$3 quality=$4
shift 4
cd "$(dirname "$0")/../.."
scripts/install-deps.sh valgrind
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

count() { # case which binary
  local folder=bench/erase/out/$1
  valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect='inpaint_image*' \
    "$3" --threads 1 --mask "$folder/mask.png" --method "$method" --quality "$quality" \
    "$folder/photo.png" "$out/$1-$2.png" 2>&1 | sed -n 's/.*Collected : //p' > "$out/$1-$2.count"
}
export -f count
export method quality out
for c in "$@"; do
  [ -f "bench/erase/out/$c/photo.png" ] || { echo "no photo for $c in bench/erase/out" >&2; exit 2; }
  printf '%s before %s\n%s after %s\n' "$c" "$before" "$c" "$after"
done | xargs -P "${JOBS:-3}" -L 1 bash -c 'count "$0" "$1" "$2"'
for c in "$@"; do
  b=$(cat "$out/$c-before.count") a=$(cat "$out/$c-after.count")
  awk -v c="$c" -v b="$b" -v a="$a" 'BEGIN { printf "%-28s %8.3f %8.3f %+6.1f %%\n", c, b / 1e9, a / 1e9, (a - b) * 100 / b }'
done
