#!/usr/bin/env bash
# Benchmarks quendrel-report's night mode against the README's loop, on a night of 20 HIS files
# of 640 x 480 16-bit frames at 100 frames a second, 200,000 frames in all, with jitter and a few
# dropped frames, in a folder on disk (never tmpfs). Times, the files in the page cache after a
# warm-up round, the rounds alternating the commands so that each sees the same machine:
#   a  loop on disk  for f in *.his; do quendrel "$f" | quendrel-report; done, in the night's folder
#                    (quendrel's temp.dat goes there, on disk)
#   b  loop in shm   the same loop started in a folder in /dev/shm, the files still on disk
#   c  night mode    quendrel-report *.his in the night's folder (its runs go to /dev/shm, TMPDIR
#                    unset), with the default --jobs (the number of processors) and with --jobs 2
#      (and --jobs 1, to tell the work that the report saves from what two cores add)
# Prints each one's median, min and max wall time and its median CPU time (user + system of all
# its processes), the ratios c/a and c/b (median of the ratios round by round, and of the CPU
# times), the core count and load, and the peak memory of the report in night mode (GNU time's
# maximum, which takes in its quendrel runs, and the report process's own high-water mark read
# from /proc while it runs).
# Usage: bench/night.sh [RUNS]   (default 5; takes about 5 minutes on 2 cores)
#        NIGHT_DIR=/some/disk/folder bench/night.sh   to make the night there (default: under
#        $TMPDIR, else /tmp, else /var/tmp, whichever is not tmpfs)
set -euo pipefail
runs=${1:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"

need=()
[ -x /usr/bin/time ] || need+=(time)
command -v python3 >/dev/null 2>&1 || need+=(python3)
if [ ${#need[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" </dev/null >/dev/null
fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUENDREL_TESTS=OFF -DQUENDREL_BENCH=ON >/dev/null
cmake --build "$build" -j 2 --target quendrel quendrel-report make_his >/dev/null

# The night's folder: on disk. A folder on tmpfs would hide what the loop on disk costs.
base=${NIGHT_DIR:-}
if [ -z "$base" ]; then
  for candidate in "${TMPDIR:-/tmp}" /tmp /var/tmp "$build"; do
    if [ -d "$candidate" ] && [ -w "$candidate" ] && [ "$(stat -f -c %T "$candidate")" != tmpfs ]; then
      base=$candidate
      break
    fi
  done
fi
if [ -z "$base" ] || [ "$(stat -f -c %T "$base")" = tmpfs ]; then
  echo "night.sh: no folder on disk for the night (give one: NIGHT_DIR=...)" >&2
  exit 2
fi
if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" != tmpfs ]; then
  echo "night.sh: /dev/shm is not tmpfs here; cases b and c need it" >&2
  exit 2
fi
night=$(mktemp -d "$base/quendrel-night-XXXXXX")
shm=$(mktemp -d /dev/shm/quendrel-night-XXXXXX)
trap 'rm -rf "$night" "$shm"' EXIT

# The night: file i (1 to 20) holds 10,000 + (i mod 5 - 2) x 500 frames (9,000 to 11,000; 200,000
# in all) at 100 frames a second with up to 0.3 ms of jitter, and i mod 4 gaps (0 to 3; 30 in all)
# of 1, 2 or 3 frames missing. Pixel data is left as holes, so that the night takes 4 KiB a frame
# on disk (its headers) instead of 123 GB; quendrel passes over pixel data either way.
for i in $(seq 1 20); do
  frames=$((10000 + (i % 5 - 2) * 500))
  gaps=$((i % 4))
  stamps=()
  first=0
  done_frames=0
  for g in $(seq 1 $gaps); do
    part=$((frames * g / (gaps + 1) - done_frames))
    stamps+=("$(printf '%d.%02d:0.01:%d' $((first / 100)) $((first % 100)) "$part")")
    done_frames=$((done_frames + part))
    first=$((first + part + g))   # g frames missing after this part
  done
  stamps+=("$(printf '%d.%02d:0.01:%d' $((first / 100)) $((first % 100)) $((frames - done_frames)))")
  "$build/tools/make_his" --jitter 300 "$night/$(printf 'run%02d.his' "$i")" 2 640 480 "${stamps[@]}"
done

export PATH="$build:$PATH" NIGHT="$night" SHM="$shm" RUNS="$runs" REPORT="$build/quendrel-report"
echo "machine: $(nproc) processors, $(free -g | awk '/^Mem:/ { print $2 }') GiB; $(uname -sr)"
echo "night: $night on $(df --output=fstype "$night" | tail -n 1 | tr -d ' ') ($(stat -f -c %T "$night")), $(ls "$night" | wc -l) files," \
  "$(du -sh --apparent-size "$night" | cut -f 1) apparent, $(du -sh "$night" | cut -f 1) on disk; runs in $shm"
echo "load average before: $(cut -d ' ' -f 1-3 /proc/loadavg)"

python3 - <<'PY'
import os, resource, statistics, subprocess, sys, time

night, shm, runs, report = os.environ["NIGHT"], os.environ["SHM"], int(os.environ["RUNS"]), os.environ["REPORT"]
env = dict(os.environ)
env.pop("TMPDIR", None)   # night mode's runs go to /dev/shm

loop = 'for f in %s; do quendrel "$f" 2>/dev/null | quendrel-report; done >/dev/null'
cases = [
    ("a", "loop on disk", ["bash", "-c", loop % "*.his"], night),
    ("b", "loop in /dev/shm", ["bash", "-c", loop % (night + "/*.his")], shm),
    ("c", "quendrel-report *.his (default jobs)", ["bash", "-c", "exec quendrel-report *.his >/dev/null 2>&1"], night),
    ("c2", "quendrel-report --jobs 2 *.his", ["bash", "-c", "exec quendrel-report --jobs 2 *.his >/dev/null 2>&1"], night),
    ("c1", "quendrel-report --jobs 1 *.his", ["bash", "-c", "exec quendrel-report --jobs 1 *.his >/dev/null 2>&1"], night),
]

cpu = {}

def run(argv, cwd, name=None):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(argv, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if name is not None:   # user and system time of every process of the command
        cpu.setdefault(name, []).append((after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime))
    return wall

# The answers are the same whichever way they are made.
def answers(argv, cwd):
    return subprocess.run(argv, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
loop_text = answers(["bash", "-c", 'for f in *.his; do quendrel "$f" 2>/dev/null | quendrel-report; done'], night)
night_text = answers(["quendrel-report", "--jobs", "2"] + sorted(f for f in os.listdir(night) if f.endswith(".his")), night)
answers_part = night_text.split(b"\n\nfile ")[0] + b"\n"   # the table follows a blank line
same = b"".join(l + b"\n" for l in answers_part.split(b"\n")[:-1] if not l.startswith(b"file:")) == loop_text

for name, _, argv, cwd in cases:   # warm-up: the files in the page cache
    run(argv, cwd)
times = {name: [] for name, *_ in cases}
for r in range(runs):
    order = cases[r % len(cases):] + cases[:r % len(cases)]
    for name, _, argv, cwd in order:
        times[name].append(run(argv, cwd, name))

print()
print("| case | command | wall median | min - max | CPU time (user + system, median) |")
print("|---|---|---|---|---|")
for name, label, *_ in cases:
    t = times[name]
    print("| %s | %s | %.2f s | %.2f - %.2f s | %.2f s |" % (
        name, label, statistics.median(t), min(t), max(t), statistics.median(cpu[name])))
print()
for c in ("c", "c2", "c1"):
    for base in ("a", "b"):
        ratios = [x / y for x, y in zip(times[c], times[base])]
        print("%s / %s: %.2f (median of %d rounds; %.2f - %.2f); CPU time %.2f" % (
            c, base, statistics.median(ratios), runs, min(ratios), max(ratios),
            statistics.median(cpu[c]) / statistics.median(cpu[base])))
print("answers in night mode the same as the loop's: %s" % ("yes" if same else "NO, see below"))
if not same:
    sys.stdout.write(loop_text.decode()[:2000] + "\n---\n" + night_text.decode()[:2000] + "\n")

# Peak memory in night mode: GNU time's maximum (the report or one of its quendrel runs, the
# larger), and the report's own high-water mark, read from /proc until it ends.
def own_peak(argv, cwd):
    child = subprocess.Popen(argv, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    peak = 0
    while child.poll() is None:
        try:
            for line in open("/proc/%d/status" % child.pid):
                if line.startswith("VmHWM:"):
                    peak = max(peak, int(line.split()[1]))
        except (OSError, ValueError):
            pass
        time.sleep(0.005)
    return peak

files = sorted(f for f in os.listdir(night) if f.endswith(".his"))
gnu = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", os.path.join(shm, "rss"), report] + files,
                     cwd=night, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
maximum = int(open(os.path.join(shm, "rss")).read().split()[-1])
own = own_peak([report] + files, night)
one = subprocess.run(["bash", "-c", '/usr/bin/time -f %M -o ' + os.path.join(shm, "rss1") +
                      ' quendrel run01.his 2>/dev/null | /usr/bin/time -f %M -o ' + os.path.join(shm, "rss2") +
                      ' quendrel-report >/dev/null'], cwd=night, env=env)
q1 = int(open(os.path.join(shm, "rss1")).read().split()[-1])
r1 = int(open(os.path.join(shm, "rss2")).read().split()[-1])
print("peak memory, night mode (20 files): %.1f MiB the report's own (VmHWM), %.1f MiB GNU time's "
      "maximum (report and its runs)" % (own / 1024, maximum / 1024))
print("peak memory, the loop on one file:  quendrel %.1f MiB, quendrel-report %.1f MiB (GNU time)" % (q1 / 1024, r1 / 1024))
PY
echo "load average after: $(cut -d ' ' -f 1-3 /proc/loadavg)"
