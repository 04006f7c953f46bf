#!/usr/bin/env bash
# Benchmarks the release build of quendrel on files that it makes here, and prints:
#   instructions  user-space instructions per record (callgrind) on 300,000 tiny records, beside
#                 the scratch-file floor's (bench/floor.cpp: its nine system calls and nothing else)
#   wall ratio    1,000,000 tiny records against the floor, runs alternating, median of the ratios
#   cold pages    pages of the file in the page cache per frame, after evicting it and listing it
#   tmpfs         the 300,000-record listing started in a folder on tmpfs against one on disk
#   table         wall time (hyperfine: median, min, max) and peak RSS (GNU time) of the other cases
#   share         2,000 large frames on a slow FUSE share against what the storage allows
#                 (bench/share.sh)
# Usage: bench/run.sh [RUNS]   (default 5; takes about 9 minutes)
set -euo pipefail
runs=${1:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"

need=()
command -v hyperfine >/dev/null 2>&1 || need+=(hyperfine)
command -v valgrind >/dev/null 2>&1 || need+=(valgrind)
[ -x /usr/bin/time ] || need+=(time)
command -v python3 >/dev/null 2>&1 || need+=(python3)
command -v fusermount3 >/dev/null 2>&1 || need+=(fuse3)
command -v pkg-config >/dev/null 2>&1 || need+=(pkg-config)
[ -f /usr/include/fuse3/fuse.h ] || need+=(libfuse3-dev)
if [ ${#need[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" </dev/null >/dev/null
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUENDREL_TESTS=OFF -DQUENDREL_BENCH=ON >/dev/null
cmake --build "$build" -j 2 --target quendrel scratch_floor page_cache make_his head_pages >/dev/null
cmake --build "$build" -j 2 --target slow_share >/dev/null 2>&1 || true  # where libfuse3-dev is there
export QUENDREL="$build/quendrel" FLOOR="$build/scratch_floor" PAGE_CACHE="$build/page_cache" RUNS="$runs"
make_his="$build/tools/make_his"

work=$(mktemp -d "${TMPDIR:-/tmp}/quendrel-bench-XXXXXX")
shm=""
if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ]; then shm=$(mktemp -d /dev/shm/quendrel-bench-XXXXXX); fi
trap 'rm -rf "$work" ${shm:+"$shm"}' EXIT
export SHM="$shm"
cd "$work"

# Inputs: holes where the file system allows them, except the frames that must be real data.
"$make_his" tiny_1m.his 2 0 0 0:0.04:1000000
"$make_his" tiny_300k.his 2 0 0 0:0.04:300000
"$make_his" tiny_200.his 2 0 0 0:0.04:200
"$make_his" small_1k.his 2 0 0 0:0.04:16
"$make_his" sparse_6g.his 2 32767 32767 0:0.04:3
"$make_his" holes_200.his 2 1024 1024 0:0.04:200
cp --sparse=never holes_200.his frames_200.his
rm holes_200.his
cat frames_200.his >/dev/null   # read once, so that the timed runs find it in the page cache

cases="tiny_200 small_1k sparse_6g frames_200"
for c in $cases; do
  hyperfine --shell=none --ignore-failure --warmup 1 --runs "$runs" --style none \
    --export-json "$c.json" "$QUENDREL $c.his" >/dev/null 2>&1
  /usr/bin/time -f %M -o "$c.rss" "$QUENDREL" "$c.his" >/dev/null 2>&1 || true
done
/usr/bin/time -f %M -o tiny_1m.rss "$QUENDREL" tiny_1m.his >/dev/null 2>&1 || true
/usr/bin/time -f %M -o floor.rss "$FLOOR" 1000000 >/dev/null

python3 - $cases <<'PY'
import json, os, re, statistics, struct, subprocess, sys, time

quendrel, floor, page_cache = os.environ["QUENDREL"], os.environ["FLOOR"], os.environ["PAGE_CACHE"]
runs, shm = int(os.environ["RUNS"]), os.environ["SHM"]

def run(argv, cwd=None):
    start = time.perf_counter()
    done = subprocess.run(argv, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start, done.stdout

def instructions(argv):
    err = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + argv,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True).stderr
    return int(re.search(r"Collected : (\d+)", err).group(1))

def size_text(size):
    if size >= 2**30: return "%.2f GiB" % (size / 2**30)
    if size >= 2**20: return "%.1f MiB" % (size / 2**20)
    return "%d B" % size

def rss(name):
    return int(open(name + ".rss").read().split()[-1]) / 1024  # MiB

# Instructions per record.
q = instructions([quendrel, "tiny_300k.his"]) / 300000
f = instructions([floor, "300000"]) / 300000
print("instructions per record, 300,000 tiny records (callgrind): quendrel %.0f, floor %.0f "
      "(target: quendrel at most 1,000)" % (q, f))

# Wall time against the floor, alternating so that both see the same machine.
ratios, q_times, f_times = [], [], []
for _ in range(runs):
    tq, _ = run([quendrel, "tiny_1m.his"])
    tf, _ = run([floor, "1000000"])
    q_times.append(tq); f_times.append(tf); ratios.append(tq / tf)
print("wall time, 1,000,000 tiny records: quendrel %.2f s, floor %.2f s (medians of %d); "
      "ratio median %.3f, min %.3f, max %.3f (target: at most 1.05)" % (
      statistics.median(q_times), statistics.median(f_times), runs, statistics.median(ratios),
      min(ratios), max(ratios)))

# Cold storage: frames of 512 KiB and 2 MiB written out in full, with comments of 0 to 3,999
# bytes, so that headers and comments cross page boundaries now and then.
def write_frames(name, side, frames):
    with open(name, "wb") as out:
        pixels = bytes(side * side * 2)
        for i in range(frames):
            comment = bytes((i * 997) % 4000)
            head = bytearray(64)
            head[0:2] = b"IM"
            struct.pack_into("<hhh", head, 2, len(comment), side, side)
            struct.pack_into("<hHH", head, 12, 2, frames, 0)
            struct.pack_into("<d", head, 22, i * 0.04)
            out.write(bytes(head) + comment + pixels)

for name, side, frames in (("cold_512.his", 512, 400), ("cold_1024.his", 1024, 100)):
    write_frames(name, side, frames)
    subprocess.run([page_cache, "evict", name], check=True)
    before = int(subprocess.run([page_cache, "resident", name], stdout=subprocess.PIPE, text=True).stdout.split()[0])
    seconds, _ = run([quendrel, name])
    resident, pages = map(int, subprocess.run([page_cache, "resident", name], stdout=subprocess.PIPE,
                                              text=True).stdout.split())
    print("cold storage, %d frames of %d x %d 16-bit: %.2f pages per frame resident after listing "
          "(%d of %d pages, %d before; %.3f s) (target: at most 2)" % (
          frames, side, side, (resident - before) / frames, resident, pages, before, seconds))
    os.remove(name)

# The scratch file's folder: on tmpfs against on disk, alternating; the HIS file stays where it is.
if shm:
    here = os.getcwd()
    disk_times, shm_times, same = [], [], True
    for _ in range(runs):
        td, out_disk = run([quendrel, os.path.join(here, "tiny_300k.his")], cwd=here)
        ts, out_shm = run([quendrel, os.path.join(here, "tiny_300k.his")], cwd=shm)
        disk_times.append(td); shm_times.append(ts); same = same and out_disk == out_shm
    print("300,000 tiny records started in a folder on disk: %.2f s; on tmpfs (%s): %.2f s; "
          "%.2f times as fast; listings %s" % (
          statistics.median(disk_times), shm, statistics.median(shm_times),
          statistics.median(disk_times) / statistics.median(shm_times), "identical" if same else "DIFFER"))
else:
    print("no tmpfs at /dev/shm: the tmpfs case was skipped")

# The other cases.
def timing(name):
    times = json.load(open(name + ".json"))["results"][0]["times"]
    return statistics.median(times), min(times), max(times)

records = {"tiny_200": "200", "small_1k": "16", "sparse_6g": "3", "frames_200": "200"}
print()
print("| file | records | size | wall median | wall min - max | peak RSS |")
print("|---|---|---|---|---|---|")
for name in sys.argv[1:]:
    median, low, high = timing(name)
    print("| %s | %s | %s | %.4f s | %.4f - %.4f s | %.1f MiB |" % (
        name, records[name], size_text(os.path.getsize(name + ".his")), median, low, high, rss(name)))
print("| tiny_1m | 1000000 | %s | (above) | | %.1f MiB |" % (size_text(os.path.getsize("tiny_1m.his")), rss("tiny_1m")))
print("| floor | 1000000 rounds | - | (above) | | %.1f MiB |" % rss("floor"))
print()
print("frames_200 / tiny_200:                 %.3f" % (timing("frames_200")[0] / timing("tiny_200")[0]))
print("peak RSS sparse_6g - small_1k:         %+d KiB" % round((rss("sparse_6g") - rss("small_1k")) * 1024))
PY

echo
if [ -x "$build/tests/slow_share" ] && [ -c /dev/fuse ]; then
  "$root/bench/share.sh" "$build" "$runs"
else
  echo "no slow share here (needs libfuse3-dev, fuse3 and /dev/fuse): skipped"
fi
