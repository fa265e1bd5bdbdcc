#!/usr/bin/env bash
# Checks that the C++ lines a change touched follow .clang-format. The tree is not formatted as
# a whole: each change formats what it touches (`git clang-format BASE` does exactly that).
#
#   scripts/check-format.sh [BASE]
#
# BASE defaults to $KELVANE_FORMAT_BASE, else to where the branch left main, else (on main) to
# the parent of the last commit. Without git history or clang-format there is nothing to check.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v git >/dev/null || ! git rev-parse --git-dir >/dev/null 2>&1; then
  echo "check-format: not a git checkout, nothing to check"
  exit 0
fi
if ! command -v clang-format >/dev/null; then
  echo "check-format: clang-format is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

base=${1:-${KELVANE_FORMAT_BASE:-}}
if [ -z "$base" ]; then
  if git rev-parse -q --verify main >/dev/null && [ "$(git rev-parse HEAD)" != "$(git rev-parse main)" ]; then
    base=$(git merge-base HEAD main)
  else
    base=$(git rev-parse -q --verify 'HEAD^' || true)
  fi
fi
if [ -z "$base" ]; then
  echo "check-format: no earlier commit to compare with, nothing to check"
  exit 0
fi

# Only files that exist in both and are C++ sources; the diff lists what clang-format would change.
diff=$(git clang-format --diff --extensions h,cpp "$base" HEAD -- src tests bench tools 2>&1 || true)
case "$diff" in
  ""|"no modified files to format"*|"clang-format did not modify any files"*)
    echo "check-format: the lines changed since ${base:0:12} follow .clang-format"
    exit 0
    ;;
esac
echo "$diff"
echo "check-format: the lines above, changed since ${base:0:12}, do not follow .clang-format;" >&2
echo "  run: git clang-format ${base:0:12}" >&2
exit 1
