#!/usr/bin/env bash
# Decode time of a 24-megapixel file per type: ImageSource beside the format library's own
# command-line tool (camera raw: LibRaw's dcraw_emu; JPEG 2000: OpenJPEG's opj_decompress),
# beside OpenEXR's own readers (there is no decoding tool), and beside Qt's reader for GIF and
# BMP. The layered document has no other reader here: it stands beside a BMP of the same pixels.
#   bench/formats/run.sh [BUILD_DIR] [RUNS]
# Each figure is the best of RUNS (default 5) runs of a whole process: start, file read and
# decode (the tools also write their output, to /dev/null where they can). Prints a table with
# the ratio ours / peer.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
runs=${2:-5}
bench="$build/bench/formats/formats_bench"
[ -x "$bench" ] || { echo "build formats_bench first (cmake --build $build --target formats_bench)"; exit 2; }
"$here/../../scripts/install-deps.sh" libraw-bin libopenjp2-tools
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" write "$work" >/dev/null

# Best wall time in milliseconds of a command, over $runs runs.
best() {
  local best=
  for _ in $(seq "$runs"); do
    local start end ms
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

row() { # type, ours, peer name, peer ms
  awk -v t="$1" -v o="$2" -v p="$3" -v q="$4" 'BEGIN { printf "%-6s %8d ms  %-34s %8d ms  %5.2f\n", t, o, p, q, o / q }'
}

threads=$(nproc)
printf "%-6s %11s  %-34s %11s  %5s\n" type ours peer peer ratio
row raw "$(best "$bench" decode "$work/photo.dng")" "dcraw_emu -w -o 1 -6 -g 2.4 12.92" \
    "$(best dcraw_emu -w -o 1 -6 -g 2.4 12.92 -t 0 -Z - "$work/photo.dng")"
row jp2 "$(best "$bench" decode "$work/photo.jp2")" "opj_decompress -threads $threads" \
    "$(best opj_decompress -threads "$threads" -i "$work/photo.jp2" -o "$work/out.raw")"
exr=$(best "$bench" decode "$work/photo.exr")
row exr "$exr" "InputFile, float RGBA (in process)" "$(best "$bench" exr "$work/photo.exr")"
row exr "$exr" "RgbaInputFile, half RGBA (in process)" "$(best "$bench" exr-half "$work/photo.exr")"
row psd "$(best "$bench" decode "$work/photo.psd")" "(no library; BMP of the same pixels)" \
    "$(best "$bench" decode "$work/photo.bmp")"
for type in gif bmp; do
  ours=$(best "$bench" decode "$work/photo.$type")
  row "$type" "$ours" "QImageReader from the file" "$(best "$bench" qt "$work/photo.$type")"
  row "$type" "$ours" "QImageReader from memory, to RGBA" "$(best "$bench" qt-rgba "$work/photo.$type")"
done
