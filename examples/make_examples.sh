#!/bin/sh
# Regenerates the sample HIS files here with the project's own writer (tests/make_his).
# sample.his: five 8 x 6 frames of 16 bits at 25 frames a second, with the frame at 12.12 s missing.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../build"}
cmake -S "$here/.." -B "$build" >/dev/null
cmake --build "$build" --target make_his >/dev/null
"$build/tests/make_his" "$here/sample.his" 2 8 6 12:0.04:3 12.16:0.04:2
