#!/usr/bin/env bash
# Runs zorvcmp -R side by side with its peers and with the floor
# (bench/floor/bare_listing.cpp: the kernel calls the comparison needs and
# nothing else) on every shape of tree, and prints every figure against its
# goal: medians of alternating runs (so that a change in the machine's load
# falls on all alike) with their spread, CPU seconds (user + system) beside
# each time, and the load average while it ran. The figures are meant for an
# idle machine: on a busy one the times and the CPU seconds of the kernel's
# part grow with the load.
#
#   bench/compare.sh [DIR]   (the trees of bench/make_trees.sh; default /tmp/zorv-bench)
#
# The other shapes come from bench/make_shapes.sh in SHAPES (default
# /tmp/zorv-shapes; made when missing): 100 x 2,000 directories of one file,
# one directory of 1,000,000 files, and 2,000 (and 1,000) levels of one file
# and one directory. ONLY="trees dirs large deep" picks shapes.
#
# ZORVCMP names the program to measure; without it an optimised build is
# made in build-bench/ (with the floor beside it). REPS sets the repetitions
# (default 5). HOGS=0 leaves out the run under as many busy processes as
# there are cores. COLD=1 adds the cold-cache figures (the page cache is
# dropped before each such run; needs root). UI=1 adds the desktop
# program's figures from bench/ui_bench.sh.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-/tmp/zorv-bench}"
shapes_dir="${SHAPES:-/tmp/zorv-shapes}"
reps="${REPS:-5}"
only="${ONLY:-trees dirs large deep}"
source "$root/bench/common.sh"
bench_trees "$dir"

bench_zorvcmp bare_listing
FLOOR="${FLOOR:-$(dirname "$ZORVCMP")/bare_listing}"
for tool in find rsync /usr/bin/time bc "$FLOOR"; do
    command -v "$tool" >/dev/null || { echo "compare: $tool is missing" >&2; exit 2; }
done
cores=$(nproc)
wanted() { [[ " $only " == *" $1 "* ]]; }
need=()
wanted dirs && need+=(dirs)
wanted large && need+=(large)
wanted deep && need+=(deep deep1k)
((${#need[@]})) && "$root/bench/make_shapes.sh" "$shapes_dir" "${need[@]}" >/dev/null

work="$(mktemp -d)"
hogs=()
stop_hogs() {
    for pid in "${hogs[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${hogs[@]}"; do wait "$pid" 2>/dev/null || true; done
    hogs=()
}
trap 'stop_hogs; rm -rf -- "$work"' EXIT
# zorvcmp writes its error log into the current directory.
cd "$work"
load_start=$(cut -d' ' -f1-3 /proc/loadavg)

# Runs "$@" once with stdout discarded; prints "seconds cpu-seconds peak-kB".
measure() {
    local start end
    start=$EPOCHREALTIME
    /usr/bin/time -f "%U %S %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" || true
    end=$EPOCHREALTIME
    read -r user sys peak < <(tail -n 1 "$work/time")
    echo "$(bc -l <<<"$end - $start") $(bc -l <<<"$user + $sys") $peak"
}

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
lowest() { printf '%s\n' "$@" | sort -g | head -n 1; }
highest() { printf '%s\n' "$@" | sort -g | tail -n 1; }
ratio() { bc -l <<<"$1 / $2"; }
verdict() { if (($(bc -l <<<"$1"))); then echo "ok"; else echo "MISSED"; fi; }
entries_of() { echo $(($(find "$1" -mindepth 1 | wc -l) + $(find "$2" -mindepth 1 | wc -l))); }

drop_caches() { sync; echo 3 >/proc/sys/vm/drop_caches; }
cold=0
if [[ "${COLD:-0}" == 1 ]]; then
    if drop_caches 2>/dev/null; then cold=1; else echo "compare: cannot drop caches, no cold figures" >&2; fi
fi

# run_one NAME LEFT RIGHT: one run of the named command on a pair.
run_one() {
    local l="$2" r="$3"
    case "$1" in
        find) measure find "$l" "$r" -printf '%s %T@ %m\n' ;;
        rsync) measure rsync -a -n -i --delete "$l/" "$r/" ;;
        floor) measure "$FLOOR" -t "$cores" "$l" "$r" ;;
        floor8) measure "$FLOOR" -t 8 "$l" "$r" ;;
        floornx) measure "$FLOOR" -t "$cores" -n "$l" "$r" ;;
        cmp) measure "$ZORVCMP" -R "$l" "$r" ;;
        cmpd) measure "$ZORVCMP" -R -D "$l" "$r" ;;
        cmp8) measure env ZORV_SCAN_THREADS=8 "$ZORVCMP" -R "$l" "$r" ;;
        cmp15) measure env ZORV_SCAN_THREADS=15 "$ZORVCMP" -R "$l" "$r" ;;
        one) measure env ZORV_SCAN_THREADS=1 "$ZORVCMP" -R "$l" "$r" ;;
        empty) measure "$ZORVCMP" -R "$dir/empty-L" "$dir/empty-R" ;;
        cold_find) drop_caches; measure find "$l" "$r" -printf '%s %T@ %m\n' ;;
        cold_rsync) drop_caches; measure rsync -a -n -i --delete "$l/" "$r/" ;;
        cold_cmp) drop_caches; measure "$ZORVCMP" -R "$l" "$r" ;;
    esac
}

# measure_set KEY LEFT RIGHT NAME...: each named command, once to warm the
# cache, then REPS times in turn; the figures land in T[KEY.NAME] (median
# seconds), C[...] (median CPU seconds), M[...] (median peak kB), and the
# spreads in TS[...] and MS[...] (lowest-highest).
declare -A T C M TS MS
measure_set() {
    local key="$1" l="$2" r="$3"
    shift 3
    local n i t c m
    declare -A ts cs ms
    for n in "$@"; do run_one "$n" "$l" "$r" >/dev/null; ts[$n]=""; cs[$n]=""; ms[$n]=""; done
    for ((i = 0; i < reps; i++)); do
        for n in "$@"; do
            read -r t c m < <(run_one "$n" "$l" "$r")
            ts[$n]+="$t "; cs[$n]+="$c "; ms[$n]+="$m "
        done
    done
    for n in "$@"; do
        # shellcheck disable=SC2086
        {
            T[$key.$n]=$(median ${ts[$n]}); M[$key.$n]=$(median ${ms[$n]})
            C[$key.$n]=$(printf '%.2f' "$(median ${cs[$n]})")
            TS[$key.$n]="$(printf '%.3f-%.3f' "$(lowest ${ts[$n]})" "$(highest ${ts[$n]})")"
            MS[$key.$n]="$(lowest ${ms[$n]})-$(highest ${ms[$n]}) kB"
        }
    done
}

# The empty run's memory is what every per-entry figure starts from.
measure_set base "$dir/empty-L" "$dir/empty-R" empty
empty_kb=${M[base.empty]}
per_entry() { bc -l <<<"(${M[$1]} - $empty_kb) * 1024 / $2"; }

figures=()
figure() {  # label, value, goal text, goal test on x, note
    figures+=("$(printf '%-46s %9.3f   %-8s %-6s %s' "$1" "$2" "$3" "$(verdict "${4//x/$2}")" "${5:-}")")
}
# time line: label, key
line() {
    printf '  %-30s %8.3f s (%s)  cpu %6.2f s  peak %7d kB (%s)\n' "$1" "${T[$2]}" "${TS[$2]}" \
        "${C[$2]}" "${M[$2]}" "${MS[$2]}"
}

printf 'medians of %d alternating runs (spread: lowest-highest), warm cache, %d cores\n' "$reps" "$cores"

if wanted trees; then
    L="$dir/L" R="$dir/R"
    n=$(entries_of "$L" "$R")
    names=(find rsync floor floor8 floornx cmp cmp8 cmp15 one)
    ((cold)) && names+=(cold_find cold_rsync cold_cmp)
    measure_set trees "$L" "$R" "${names[@]}"
    printf '\nbenchmark trees (bench/make_trees.sh): %d entries\n' "$n"
    line "find L R -printf" trees.find
    line "rsync -a -n -i --delete" trees.rsync
    line "bare listing, $cores threads" trees.floor
    line "bare listing, 8 threads" trees.floor8
    line "bare listing, no xattr listing" trees.floornx
    line "zorvcmp -R" trees.cmp
    line "zorvcmp -R, 1 scan thread" trees.one
    line "zorvcmp -R, 8 scan threads" trees.cmp8
    line "zorvcmp -R, 15 scan threads" trees.cmp15
    cpu="(cpu ${C[trees.cmp]} s / ${C[trees.find]} s)"
    figure "trees: zorvcmp -R / find" "$(ratio "${T[trees.cmp]}" "${T[trees.find]}")" "<= 0.15" "x <= 0.15" "$cpu"
    cpu="(cpu ${C[trees.cmp]} s / ${C[trees.floor]} s)"
    figure "trees: zorvcmp -R / bare listing" "$(ratio "${T[trees.cmp]}" "${T[trees.floor]}")" "<= 1.6" "x <= 1.6" "$cpu"
    figure "trees: CPU seconds / bare listing's" "$(ratio "${C[trees.cmp]}" "${C[trees.floor]}")" "<= 1.1" "x <= 1.1"
    cpu="(cpu ${C[trees.rsync]} s / ${C[trees.cmp]} s)"
    figure "trees: rsync -n / zorvcmp -R" "$(ratio "${T[trees.rsync]}" "${T[trees.cmp]}")" ">= 14" "x >= 14" "$cpu"
    figure "trees: memory per entry (B), minus empty run" "$(per_entry trees.cmp "$n")" "<= 100" "x <= 100" \
        "(peak ${M[trees.cmp]} kB, ${MS[trees.cmp]}; empty $empty_kb kB)"
    figure "trees: 15 / 8 scan threads (time)" "$(ratio "${T[trees.cmp15]}" "${T[trees.cmp8]}")" "< 1" "x < 1"
    figure "trees: one scan thread / find" "$(ratio "${T[trees.one]}" "${T[trees.find]}")" "<= 1.25" "x <= 1.25" \
        "(cpu ${C[trees.one]} s / ${C[trees.find]} s)"
    if ((cold)); then
        figure "trees cold: zorvcmp -R / find" "$(ratio "${T[trees.cold_cmp]}" "${T[trees.cold_find]}")" "<= 0.2" "x <= 0.2"
        figure "trees cold: rsync -n / zorvcmp -R" "$(ratio "${T[trees.cold_rsync]}" "${T[trees.cold_cmp]}")" ">= 4" "x >= 4"
    fi
    if [[ "${HOGS:-1}" == 1 ]]; then
        for ((i = 0; i < cores; i++)); do
            (while :; do :; done) &
            hogs+=($!)
        done
        measure_set hogs "$L" "$R" find cmp
        stop_hogs
        line "find, $cores busy processes" hogs.find
        line "zorvcmp -R, $cores busy processes" hogs.cmp
        figure "trees, $cores busy processes: zorvcmp / find" "$(ratio "${T[hogs.cmp]}" "${T[hogs.find]}")" \
            "<= 0.35" "x <= 0.35" "(cpu ${C[hogs.cmp]} s / ${C[hogs.find]} s)"
    fi
fi

if wanted dirs; then
    L="$shapes_dir/dirs/L" R="$shapes_dir/dirs/R"
    n=$(entries_of "$L" "$R")
    measure_set dirs "$L" "$R" find floor cmp
    printf '\n100 x 2,000 directories of one file: %d entries\n' "$n"
    line "find L R -printf" dirs.find
    line "bare listing, $cores threads" dirs.floor
    line "zorvcmp -R" dirs.cmp
    figure "dirs: zorvcmp -R / bare listing" "$(ratio "${T[dirs.cmp]}" "${T[dirs.floor]}")" "<= 1.3" "x <= 1.3" \
        "(cpu ${C[dirs.cmp]} s / ${C[dirs.floor]} s)"
    figure "dirs: CPU seconds / bare listing's" "$(ratio "${C[dirs.cmp]}" "${C[dirs.floor]}")" "<= 1.1" "x <= 1.1"
    figure "dirs: memory per entry (B)" "$(per_entry dirs.cmp "$n")" "<= 130" "x <= 130" \
        "(peak ${M[dirs.cmp]} kB, ${MS[dirs.cmp]})"
fi

if wanted large; then
    L="$shapes_dir/large/L" R="$shapes_dir/large/R"
    n=$(entries_of "$L" "$R")
    measure_set large "$L" "$R" find floor cmp
    printf '\none directory of 1,000,000 files a side: %d entries\n' "$n"
    line "find L R -printf" large.find
    line "bare listing, $cores threads" large.floor
    line "zorvcmp -R" large.cmp
    figure "large: memory per entry (B)" "$(per_entry large.cmp "$n")" "<= 130" "x <= 130" \
        "(peak ${M[large.cmp]} kB, ${MS[large.cmp]})"
fi

if wanted deep; then
    L="$shapes_dir/deep/L" R="$shapes_dir/deep/R"
    n=$(entries_of "$L" "$R")
    # Both sides are alike, so -D lists no row: like find -printf here it
    # reads and compares without writing names. The plain listing names
    # every row's path, a text that grows with the square of the depth.
    measure_set deep "$L" "$R" find floor cmpd cmp
    measure_set deep1k "$shapes_dir/deep1k/L" "$shapes_dir/deep1k/R" cmpd
    printf '\n2,000 levels of one file and one directory: %d entries\n' "$n"
    line "find L R -printf" deep.find
    line "bare listing, $cores threads" deep.floor
    line "zorvcmp -R -D (no rows to list)" deep.cmpd
    line "zorvcmp -R (every row listed)" deep.cmp
    line "zorvcmp -R -D, 1,000 levels" deep1k.cmpd
    figure "deep: zorvcmp -R -D / find" "$(ratio "${T[deep.cmpd]}" "${T[deep.find]}")" "<= 1" "x <= 1" \
        "(cpu ${C[deep.cmpd]} s / ${C[deep.find]} s)"
    # Linear: twice the levels, twice the memory above the empty run (the
    # square of the depth would give four times).
    growth=$(bc -l <<<"(${M[deep.cmpd]} - $empty_kb) / (${M[deep1k.cmpd]} - $empty_kb)")
    figure "deep: memory 2,000 / 1,000 levels" "$growth" "<= 2.2" "x <= 2.2" \
        "(${M[deep.cmpd]} kB / ${M[deep1k.cmpd]} kB, empty $empty_kb kB)"
fi

printf '\nload average: %s at the start, %s at the end\n' "$load_start" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-46s %9s   %-8s %s\n' "figure" "now" "goal" ""
printf '%s\n' "${figures[@]}"
if [[ "${UI:-0}" == 1 ]]; then
    ZORVCMP="$ZORVCMP" "$root/bench/ui_bench.sh" "$dir"
else
    printf '%-46s %9s   %s\n' "desktop program figures" "-" "UI=1 (bench/ui_bench.sh)"
fi
