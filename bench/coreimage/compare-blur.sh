#!/usr/bin/env bash
# Times a Gaussian blur of sigma 100 on a 24 MP 8-bit RGBA image: our filter (blur_bench) and
# the peer library's command-line tool on an image of the same size, each best of several
# runs, and prints the ratio. Run by hand: ./bench/coreimage/compare-blur.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${1:-build}
SIGMA=${SIGMA:-100}
RUNS=5

# The peer is a benchmark tool only, never a dependency of the application.
if ! command -v vips > /dev/null; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libvips-tools > /dev/null
fi

cmake --build "$BUILD_DIR" --target blur_bench -- -j16 > /dev/null
ours=$("$BUILD_DIR/bench/coreimage/blur_bench" "$SIGMA" | tee /dev/stderr | sed -E 's/.* runs ([0-9.e+-]+) s/\1/')

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
vips gaussnoise "$work/noise.v" 6000 4000 --mean 128 --sigma 60
vips cast "$work/noise.v" "$work/band.v" uchar
vips bandjoin "$work/band.v $work/band.v $work/band.v $work/band.v" "$work/in.v"
best=
for _ in $(seq $RUNS); do
  start=$(date +%s.%N)
  vips gaussblur "$work/in.v" "$work/out.v" "$SIGMA"
  end=$(date +%s.%N)
  t=$(echo "$end - $start" | bc -l)
  if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
done
printf 'peer gaussblur sigma %s on 6000x4000 RGBA8: best of %d runs %.3f s\n' "$SIGMA" "$RUNS" "$best"
printf 'ratio ours / peer: %.2f\n' "$(echo "$ours / $best" | bc -l)"
