#!/usr/bin/env bash
# Benchmarks the release build of quendrel on files that it makes here, and prints a table:
# wall time (median, min and max of several runs, by hyperfine), peak resident memory (by GNU
# time) and the ratios that matter:
#   tiny_1m    against the scratch-file floor for 1,000,000 rounds (the per-record overhead)
#   frames_200 against tiny_200 (skipping a frame must not depend on its size)
#   sparse_6g  against small_1k in memory (memory must not grow with the file)
# Usage: bench/run.sh [RUNS]   (default 5; the two 1,000,000-record cases take about 10 s a run)
set -euo pipefail
runs=${1:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"

need=()
command -v hyperfine >/dev/null 2>&1 || need+=(hyperfine)
[ -x /usr/bin/time ] || need+=(time)
command -v python3 >/dev/null 2>&1 || need+=(python3)
if [ ${#need[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" </dev/null >/dev/null
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUENDREL_TESTS=OFF >/dev/null
cmake --build "$build" -j --target quendrel scratch_floor make_his >/dev/null
quendrel="$build/quendrel"
floor="$build/scratch_floor"
make_his="$build/tests/make_his"

work=$(mktemp -d "${TMPDIR:-/tmp}/quendrel-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# Inputs: holes where the file system allows them, except frames_200, which is written out.
"$make_his" tiny_1m.his 2 0 0 0:0.04:1000000
"$make_his" tiny_200.his 2 0 0 0:0.04:200
"$make_his" small_1k.his 2 0 0 0:0.04:16
"$make_his" sparse_6g.his 2 32767 32767 0:0.04:3
"$make_his" holes_200.his 2 1024 1024 0:0.04:200
cp --sparse=never holes_200.his frames_200.his
rm holes_200.his
cat frames_200.his >/dev/null   # read once, so that the timed runs find it in the page cache

cases="tiny_1m tiny_200 small_1k sparse_6g frames_200"
for c in $cases; do
  hyperfine --shell=none --ignore-failure --warmup 1 --runs "$runs" --style none \
    --export-json "$c.json" "$quendrel $c.his" >/dev/null 2>&1
  /usr/bin/time -f %M -o "$c.rss" "$quendrel" "$c.his" >/dev/null 2>&1 || true
done
hyperfine --shell=none --warmup 1 --runs "$runs" --style none \
  --export-json floor.json "$floor 1000000" >/dev/null
/usr/bin/time -f %M -o floor.rss "$floor" 1000000 >/dev/null

python3 - $cases <<'PY'
import json, os, statistics, sys

def timing(name):
    times = json.load(open(name + ".json"))["results"][0]["times"]
    return statistics.median(times), min(times), max(times)

def rss(name):
    return int(open(name + ".rss").read().split()[-1])  # KiB

records = {"tiny_1m": "1000000", "tiny_200": "200", "small_1k": "16", "sparse_6g": "3",
           "frames_200": "200", "floor": "1000000 rounds"}
rows = []
print("| file | records | size | wall median | wall min - max | peak RSS |")
print("|---|---|---|---|---|---|")
for name in sys.argv[1:] + ["floor"]:
    median, low, high = timing(name)
    size = os.path.getsize(name + ".his") if name != "floor" else 0
    size_text = ("%.2f GiB" % (size / 2**30)) if size >= 2**30 else ("%.1f MiB" % (size / 2**20)) if size >= 2**20 else ("%d B" % size)
    print("| %s | %s | %s | %.4f s | %.4f - %.4f s | %.1f MiB |" % (
        name, records[name], size_text if name != "floor" else "-", median, low, high, rss(name) / 1024))

print()
t1m, f = timing("tiny_1m")[0], timing("floor")[0]
print("tiny_1m / floor (1,000,000 rounds):    %.3f  (min/max runs: %.3f - %.3f)" % (
    t1m / f, timing("tiny_1m")[1] / timing("floor")[2], timing("tiny_1m")[2] / timing("floor")[1]))
print("frames_200 / tiny_200:                 %.3f" % (timing("frames_200")[0] / timing("tiny_200")[0]))
print("sparse_6g: %.4f s, %.1f MiB peak RSS" % (timing("sparse_6g")[0], rss("sparse_6g") / 1024))
print("peak RSS sparse_6g - small_1k:         %+d KiB" % (rss("sparse_6g") - rss("small_1k")))
PY
