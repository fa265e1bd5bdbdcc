#!/usr/bin/env bash
# Peak resident memory of the erase tool and of the application given each hostile file of
# tests/support/HostileFiles.h and valid files that declare far more pixels than they store:
# the erase tool erases a 256th of the photo; the application opens the file on the offscreen
# platform and is measured once its memory has stayed the same for three seconds (the decode
# and the scaling to 40 megapixels are done), then stopped. Fresh process for each file.
#
#   bench/graphics/hostile_peak.sh [BUILD]      (from the tree's root; BUILD defaults to build)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/run" "$work/out"
chmod 700 "$work/run"
"$build/bench/graphics/hostile_files_bench" --write "$work" > "$work/files.tsv"
mask=$(grep -P '^\S+/mask-1.bin\t' "$work/files.tsv" | cut -f1)

app_peak() { # FILE -> "peak_kb outcome"
    local log="$work/app.log" peak=0 last=0 still=0 pid
    HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/home/.config" \
        QT_QPA_PLATFORM=offscreen "$build/bin/kelvane" "$1" > "$log" 2>&1 &
    pid=$!
    for _ in $(seq 1 600); do
        sleep 0.2
        peak=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo "$peak")
        if grep -q 'Image orientation\|Cannot decode' "$log"; then
            if [ "$peak" = "$last" ]; then still=$((still + 1)); else still=0; fi
            [ "$still" -ge 15 ] && break
        fi
        last=$peak
    done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    local outcome
    outcome=$(grep -m1 -o 'Cannot decode .*' "$log" | sed 's/^Cannot decode [^:]*: //' || true)
    echo "$peak ${outcome:-opened}"
}

printf '| file | bytes | erase tool peak MB | erase tool | application peak MB | application |\n|---|---:|---:|---|---:|---|\n'
while IFS=$'\t' read -r path bytes name; do
    [ "$path" = "$mask" ] && continue
    set +e
    /usr/bin/time -f '%M' -o "$work/time" "$build/tools/erase/kelvane-erase" --mask "$mask" --method 1 \
        --quality 0.5 "$path" "$work/out/out.tiff" > /dev/null 2> "$work/erase.log"
    code=$?
    set -e
    erase_kb=$(tail -1 "$work/time")
    erase_said=$(grep -m1 'kelvane-erase:\|Erased photo' "$work/erase.log" | sed 's/^kelvane-erase: [^:]*: //' | cut -c1-90)
    read -r app_kb app_said <<< "$(app_peak "$path")"
    printf '| %s | %s | %d | exit %s: %s | %d | %s |\n' "$name" "$bytes" "$((erase_kb / 1024))" \
        "$code" "$erase_said" "$((app_kb / 1024))" "$(echo "$app_said" | cut -c1-90)"
done < "$work/files.tsv"
