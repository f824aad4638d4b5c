#!/usr/bin/env bash
# What looking for moved files costs, and how fast comparing by content reads.
#
# 1. The benchmark trees (bench/make_trees.sh) with 1% of the right side's
#    files renamed in place or moved to another folder, warm cache:
#    `zorvcmp -R --moves` takes at most 1.5 x `zorvcmp -R`, and every file
#    moved is in a moved row.
# 2. `--compare=content` on 2 x 2,000 files of 1 MiB, cold (caches dropped
#    where the machine allows), reads at least 80% as fast as `dd` reading
#    the same bytes one file after the other.
# 3. `--compare=content` on 2 x 20,000 files of 4 KiB, cold, at least twice
#    as fast as `diff -rq`.
#
#   bench/moves.sh [DIR] [PARTS]   (trees of make_trees.sh; default /tmp/zorv-bench;
#                                   PARTS: any of 1 2 3, default all)
#
# ZORVCMP names the program to measure; without it an optimised build is
# made in build-bench/. REPS sets the repetitions of part 1 (default 3).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-/tmp/zorv-bench}"
parts="${2:-1 2 3}"
reps="${REPS:-3}"
source "$root/bench/common.sh"

bench_zorvcmp

work="$(mktemp -d)"
trap 'rm -rf -- "$work"' EXIT
failed=0

# Seconds for one run of "$@", stdout discarded (zorvcmp answers 1 when rows differ).
seconds() {
    local start=$EPOCHREALTIME
    "$@" >/dev/null 2>"$work/err" || [[ $? -eq 1 ]] || { cat "$work/err" >&2; exit 2; }
    bc -l <<<"$EPOCHREALTIME - $start"
}
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
# Drops the page cache; false where the machine does not let it.
drop_caches() { sync && { echo 3 >/proc/sys/vm/drop_caches; } 2>/dev/null; }
verdict() {  # verdict NAME CONDITION
    if (($(bc -l <<<"$2"))); then echo "$1: goal met"; else echo "$1: goal MISSED"; failed=1; fi
}

part1() {
    bench_trees "$dir"
    local moved="$dir-moves"
    # The right side again, as hard links, with 1% of its files moved: every
    # hundredth file of the listing that the left side holds too, half
    # renamed in place, half moved to the next folder of the listing.
    if [[ ! -f "$moved/.complete" ]]; then
        rm -rf -- "$moved"
        mkdir -p -- "$moved"
        cp -al -- "$R" "$moved/R"
        python3 - "$moved/R" "$moved/moves" "$L" <<'PY'
import os, sys
top, listing, left = sys.argv[1], sys.argv[2], sys.argv[3]
dirs = sorted(d for d, _, _ in os.walk(top))
files = sorted(os.path.relpath(os.path.join(d, f), top) for d, _, fs in os.walk(top) for f in fs)
files = [f for f in files if os.path.exists(os.path.join(left, f))]
with open(listing, "w") as out:
    for n, rel in enumerate(files[::100]):
        d, name = os.path.split(rel)
        if n % 2 == 0:
            new = os.path.join(d, "renamed-" + name)
        else:
            i = dirs.index(os.path.join(top, d)) if d else 0
            new = os.path.join(os.path.relpath(dirs[(i + 1) % len(dirs)], top), name)
        os.rename(os.path.join(top, rel), os.path.join(top, new))
        out.write("%s\t%s\n" % (rel, new))
PY
        touch "$moved/.complete"
    fi
    local right="$moved/R" count
    count=$(wc -l <"$moved/moves")
    echo "moves: $count files moved or renamed on the right"
    "$ZORVCMP" -R --moves "$L" "$right" >"$work/rows" || true  # warms the cache
    local plain found ratio missing
    plain=$(for _ in $(seq "$reps"); do seconds "$ZORVCMP" -R "$L" "$right"; done | median)
    found=$(for _ in $(seq "$reps"); do seconds "$ZORVCMP" -R --moves "$L" "$right"; done | median)
    # Every file moved stands in a moved row (a file left behind of the
    # same bytes may take its old place's part: the bytes agree).
    awk -F'\t' '$1 == "moved" {print $3}' "$work/rows" | sort >"$work/found"
    cut -f2 "$moved/moves" | sort >"$work/wanted"
    missing=$(comm -23 "$work/wanted" "$work/found" | wc -l)
    local exact
    exact=$(awk -F'\t' '$1 == "moved" {print $2 "\t" $3}' "$work/rows" | sort |
        comm -12 - <(sort "$moved/moves") | wc -l)
    ratio=$(bc -l <<<"$found / $plain")
    printf 'zorvcmp -R           %8.3f s\n' "$plain"
    printf 'zorvcmp -R --moves   %8.3f s  (%.2f x; goal: at most 1.5)\n' "$found" "$ratio"
    printf 'moved rows           %8d  (of the %d moved files %d not found, %d paired with their own old name)\n' \
        "$(grep -c '^moved' "$work/rows" || true)" "$count" "$missing" "$exact"
    verdict "moves time" "$ratio <= 1.5"
    verdict "moves found" "$missing == 0"
}

# make_files DIR COUNT BYTES: COUNT files of BYTES random bytes in DIR/L,
# 100 to a folder, and the same in DIR/R with other dates (once).
make_files() {
    local d="$1" n="$2" size="$3"
    [[ -f "$d/.complete" ]] && return
    rm -rf -- "$d"
    mkdir -p -- "$d/L" "$d/R"
    python3 - "$d" "$n" "$size" <<'PY'
import os, sys
top, n, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for i in range(n):
    sub = "d%03d" % (i // 100)
    data = os.urandom(size)
    for side, when in (("L", 1700000000), ("R", 1700086400)):
        os.makedirs(os.path.join(top, side, sub), exist_ok=True)
        p = os.path.join(top, side, sub, "f%06d" % i)
        with open(p, "wb") as f:
            f.write(data)
        os.utime(p, (when, when))
PY
    touch "$d/.complete"
}

cold_note() { drop_caches || echo "(the page cache cannot be dropped here: figures are warm)"; }

part2() {
    local d="$dir-content-1m"
    make_files "$d" 2000 $((1 << 20))
    cold_note
    local zorv dd_s bytes
    zorv=$(seconds "$ZORVCMP" -R --compare=content "$d/L" "$d/R")
    drop_caches || true
    local start=$EPOCHREALTIME
    find "$d/L" "$d/R" -type f -print0 | xargs -0 cat | dd of=/dev/null bs=1M status=none
    dd_s=$(bc -l <<<"$EPOCHREALTIME - $start")
    bytes=$((2 * 2000 * (1 << 20)))
    printf 'content 2 x 2,000 x 1 MiB: zorvcmp %.3f s (%.0f MB/s), sequential read %.3f s (%.0f MB/s)\n' \
        "$zorv" "$(bc -l <<<"$bytes / $zorv / 1000000")" "$dd_s" "$(bc -l <<<"$bytes / $dd_s / 1000000")"
    verdict "content 1 MiB" "$dd_s / $zorv >= 0.8"
}

part3() {
    local d="$dir-content-4k"
    make_files "$d" 20000 4096
    cold_note
    local zorv diff_s
    zorv=$(seconds "$ZORVCMP" -R --compare=content "$d/L" "$d/R")
    drop_caches || true
    local start=$EPOCHREALTIME
    diff -rq "$d/L" "$d/R" >/dev/null || true
    diff_s=$(bc -l <<<"$EPOCHREALTIME - $start")
    printf 'content 2 x 20,000 x 4 KiB: zorvcmp %.3f s, diff -rq %.3f s (%.2f x)\n' \
        "$zorv" "$diff_s" "$(bc -l <<<"$diff_s / $zorv")"
    verdict "content 4 KiB" "$diff_s / $zorv >= 2"
}

for p in $parts; do "part$p"; done
exit "$failed"
