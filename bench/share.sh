#!/usr/bin/env bash
# Listing from slow storage: a FUSE share (bench/slow_share.c) that answers every read request
# after a delay, serving many at once, as a network share or a spinning disk does. For 2,000 frames
# of 512 x 256 x 16 bits, with comments of 100 bytes, of 90 to 110 bytes and of 0 to 3,999 bytes,
# at 1 ms and 0.2 ms per request, every run cold, prints quendrel's wall time, the storage's limit
# for the same work
# (bench/head_pages: 32 threads reading the same head pages), their ratio (median of alternating
# runs) and the read requests and bytes per frame.
# Usage: bench/share.sh BUILD_DIR [RUNS]   (needs /dev/fuse, fusermount3 and the bench build)
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-5}
for tool in quendrel tests/slow_share head_pages tools/make_his; do
  [ -x "$build/$tool" ] || { echo "share: $build/$tool is missing (libfuse3-dev for slow_share?)" >&2; exit 1; }
done
command -v fusermount3 >/dev/null 2>&1 || { echo "share: fusermount3 is missing (Debian: fuse3)" >&2; exit 1; }
[ -c /dev/fuse ] || { echo "share: no /dev/fuse here" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quendrel-share-XXXXXX")
mkdir "$work/source" "$work/share" "$work/run"
cleanup() { fusermount3 -u "$work/share" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
"$build/tools/make_his" --comments 100 "$work/source/frames.his" 2 512 256 0:0.04:2000
"$build/tools/make_his" --comments 90:110 "$work/source/slightly.his" 2 512 256 0:0.04:2000
"$build/tools/make_his" --comments 0:3999 "$work/source/varying.his" 2 512 256 0:0.04:2000

for delay in 1000 200; do
  "$build/tests/slow_share" "$work/source" "$work/share" "$delay" -o ro
  for _ in $(seq 100); do [ -e "$work/share/.share_stats" ] && break; sleep 0.1; done
  WORK="$work" BUILD="$build" RUNS="$runs" DELAY="$delay" python3 - <<'PY'
import os, statistics, subprocess, time
work, build, runs, delay = os.environ["WORK"], os.environ["BUILD"], int(os.environ["RUNS"]), int(os.environ["DELAY"])
share = os.path.join(work, "share")

def stats():
    words = open(os.path.join(share, ".share_stats")).read().split()
    return int(words[1]), int(words[3])

for name in ("frames.his", "slightly.his", "varying.his"):
    local, shared = os.path.join(work, "source", name), os.path.join(share, name)
    expected = subprocess.run([os.path.join(build, "quendrel"), local], cwd=os.path.join(work, "run"),
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    q_times, limits, ratios, per_frame, kib_per_frame, same = [], [], [], [], [], True
    for _ in range(runs):
        before = stats()
        start = time.perf_counter()
        out = subprocess.run([os.path.join(build, "quendrel"), shared], cwd=os.path.join(work, "run"),
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
        q = time.perf_counter() - start
        after = stats()
        per_frame.append((after[0] - before[0]) / 2000)
        kib_per_frame.append((after[1] - before[1]) / 2000 / 1024)
        same = same and out.replace(shared.encode(), local.encode()) == expected
        limit = float(subprocess.run([os.path.join(build, "head_pages"), local, shared],
                                     stdout=subprocess.PIPE, text=True).stdout)
        q_times.append(q); limits.append(limit); ratios.append(q / limit)
    print("%s at %.1f ms per request: quendrel %.3f s, 32-thread limit %.3f s (medians of %d); "
          "ratio median %.2f (min %.2f, max %.2f); %.2f requests and %.1f KiB per frame; listing %s" % (
          name, delay / 1000, statistics.median(q_times), statistics.median(limits), runs,
          statistics.median(ratios), min(ratios), max(ratios), statistics.median(per_frame),
          statistics.median(kib_per_frame),
          "as from local storage" if same else "DIFFERS from local storage"))
PY
  fusermount3 -u "$work/share"
done
