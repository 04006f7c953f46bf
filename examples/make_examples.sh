#!/bin/sh
# Regenerates the examples here with the project's own writer (tools/make_his) and commands.
# sample.his: five 8 x 6 frames of 16 bits at 25 frames a second, with the frame at 12.12 s missing.
# frame_timing.svg: quendrel-report's picture of 3,000 frames at 100 frames a second with up to
# 0.4 ms of jitter, one frame missing after 0.6 s, three after 15 s and forty after 24 s.
# night/: a night of three runs of 300 tiny frames (4 x 4, 16 bits) at 100 frames a second, each
# with up to 0.1 ms of jitter: run01.his clean; run02.his with one frame missing after image 120
# and three after image 220; run03.his cut off inside the pixel data of image 150 (its first
# header still states 300 images).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../build"}
cmake -S "$here/.." -B "$build" >/dev/null
cmake --build "$build" -j 2 --target make_his quendrel quendrel-report >/dev/null
"$build/tools/make_his" "$here/sample.his" 2 8 6 12:0.04:3 12.16:0.04:2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/make_his" --jitter 400 "$work/run42.his" 2 640 480 \
  0:0.01:60 0.61:0.01:1440 15.04:0.01:900 24.44:0.01:600
(cd "$work" && { "$build/quendrel" run42.his 2>/dev/null || true; } |
  "$build/quendrel-report" --svg "$here/frame_timing.svg" >/dev/null) || [ $? = 1 ]
mkdir -p "$here/night"
"$build/tools/make_his" --jitter 100 "$here/night/run01.his" 2 4 4 1800:0.01:300
"$build/tools/make_his" --jitter 100 "$here/night/run02.his" 2 4 4 2400:0.01:120 2401.21:0.01:100 2402.24:0.01:80
"$build/tools/make_his" --jitter 100 "$here/night/run03.his" 2 4 4 3000:0.01:300
# A record is a 64-byte header and 32 bytes of pixels: 149 whole records, a header and 10 bytes.
truncate -s $((149 * 96 + 64 + 10)) "$here/night/run03.his"
