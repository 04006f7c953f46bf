#!/usr/bin/env bash
# Benchmarks quendrel-report's reading of a 1,000,000-line listing against the least that awk
# does with one: mawk -F'\t' '{ s += $3 } END { print s }' on the same file. Prints the wall time
# of each (hyperfine: median of RUNS runs after a warm-up, the file in the page cache), their
# ratio, the report with --frames (every image's frame as a CSV table) against the report alone,
# and the peak resident memory of both (GNU time).
# Usage: bench/report.sh [RUNS]   (default 10; takes about a minute)
set -euo pipefail
runs=${1:-10}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"

need=()
command -v hyperfine >/dev/null 2>&1 || need+=(hyperfine)
command -v mawk >/dev/null 2>&1 || need+=(mawk)
[ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" </dev/null >/dev/null
fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUENDREL_TESTS=OFF -DQUENDREL_BENCH=ON >/dev/null
cmake --build "$build" -j 2 --target quendrel-report >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/quendrel-report-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
# A listing as quendrel writes it: 1,000,000 images at 100 frames a second with jitter, a dropped
# frame every 10,000 images, and the scratch file failing for one image in 50,000.
LC_ALL=C mawk 'BEGIN {
  srand(42); t = 0; previous = 0
  print "16 bits 1000000 images"; print "reading run.his."
  for (i = 1; i <= 1000000; i++) {
    t += 0.01 + (i % 10000 == 0 ? 0.01 : 0) + (rand() - 0.5) * 0.0002
    value = t
    if (i % 50000 == 0) { print "can not open temp.dat"; value = -10 }
    printf "%d\t%g\t%f\n", i, value, value - previous
    previous = value
  }
  printf "something wrong -- return value is -1"
}' >"$work/listing.txt"

hyperfine --runs "$runs" --warmup 2 --export-json "$work/times.json" -N -i \
  -n mawk "mawk -F'\\t' '{ s += \$3 } END { print s }' $work/listing.txt" \
  -n quendrel-report "$build/quendrel-report $work/listing.txt" \
  -n "quendrel-report --frames" "$build/quendrel-report --frames $work/frames.csv $work/listing.txt" \
  >/dev/null 2>&1 || true
python3 - "$work/times.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
m, q = r["mawk"]["median"], r["quendrel-report"]["median"]
print(f"mawk sum of column 3:  {m * 1000:7.1f} ms (median)")
print(f"quendrel-report:       {q * 1000:7.1f} ms (median)")
print(f"ratio report / mawk:   {q / m:7.2f}")
f = r["quendrel-report --frames"]["median"]
print(f"with --frames:         {f * 1000:7.1f} ms (median)")
print(f"ratio --frames / report: {f / q:5.2f}")
PY
/usr/bin/time -f "quendrel-report peak RSS: %M KiB" "$build/quendrel-report" "$work/listing.txt" >/dev/null 2>"$work/rss" || true
tail -n 1 "$work/rss"
/usr/bin/time -f "with --frames peak RSS: %M KiB" "$build/quendrel-report" --frames "$work/frames.csv" \
  "$work/listing.txt" >/dev/null 2>"$work/rss" || true
tail -n 1 "$work/rss"
