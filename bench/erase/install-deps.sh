#!/usr/bin/env bash
# Installs the inpainting tools the erase benchmark compares against, and what its script
# needs. Only the benchmark uses them; the application and CI never do.
# Fast path: when dpkg already knows every package as installed, nothing else runs.
set -euo pipefail

PACKAGES=(gmic python3-opencv python3-skimage python3-numpy python3-scipy python3-pil)

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi
export DEBIAN_FRONTEND=noninteractive
for attempt in 1 2 3; do
  if $SUDO apt-get update -q </dev/null; then break; fi
  [ "$attempt" -eq 3 ] && { echo "apt-get update failed" >&2; exit 1; }
  sleep $((attempt * 5))
done
for attempt in 1 2 3; do
  if $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null; then exit 0; fi
  [ "$attempt" -eq 3 ] && { echo "apt-get install failed: ${missing[*]}" >&2; exit 1; }
  sleep $((attempt * 10))
done
