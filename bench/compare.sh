#!/usr/bin/env bash
# Runs zorvcmp -R on the benchmark trees side by side with its peers and with
# the floor (bench/floor/bare_listing.cpp: the kernel calls the comparison
# needs and nothing else), and prints every figure against its goal: medians
# of alternating runs, so a change in the machine's load falls on all alike.
#
#   bench/compare.sh [DIR]   (the trees of bench/make_trees.sh; default /tmp/zorv-bench)
#
# ZORVCMP names the program to measure; without it an optimised build is
# made in build-bench/ (with the floor beside it). REPS sets the repetitions
# (default 5). COLD=1 adds the cold-cache figures (the page cache is dropped
# before each such run; needs root). UI=1 adds the desktop program's figures
# from bench/ui_bench.sh.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-/tmp/zorv-bench}"
reps="${REPS:-5}"
source "$root/bench/common.sh"
bench_trees "$dir"

if [[ -z "${ZORVCMP:-}" ]]; then
    bench_build "$root/build-bench" -DZORV_UI=OFF zorvcmp bare_listing
    ZORVCMP="$root/build-bench/bin/zorvcmp"
fi
FLOOR="${FLOOR:-$(dirname "$ZORVCMP")/bare_listing}"
for tool in find rsync /usr/bin/time bc "$FLOOR"; do
    command -v "$tool" >/dev/null || { echo "compare: $tool is missing" >&2; exit 2; }
done
cores=$(nproc)

work="$(mktemp -d)"
trap 'rm -rf -- "$work"' EXIT
# zorvcmp writes its error log into the current directory.
cd "$work"

# Runs "$@" once with stdout discarded; prints "seconds peak-kB".
measure() {
    local start end
    start=$EPOCHREALTIME
    /usr/bin/time -f "%M" -o "$work/mem" "$@" >/dev/null 2>"$work/err" || true
    end=$EPOCHREALTIME
    echo "$(bc -l <<<"$end - $start") $(tail -n 1 "$work/mem")"
}

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ratio() { bc -l <<<"$1 / $2"; }
verdict() { if (($(bc -l <<<"$1"))); then echo "ok"; else echo "MISSED"; fi; }

entries=$(( $(find "$L" -mindepth 1 | wc -l) + $(find "$R" -mindepth 1 | wc -l) ))

drop_caches() { sync; echo 3 >/proc/sys/vm/drop_caches; }
cold=0
if [[ "${COLD:-0}" == 1 ]]; then
    if drop_caches 2>/dev/null; then cold=1; else echo "compare: cannot drop caches, no cold figures" >&2; fi
fi

names=(find rsync floor floor8 floornx cmp cmp8 cmp15 one empty)
((cold)) && names+=(cold_find cold_rsync cold_cmp)
run_one() {
    case "$1" in
        find) measure find "$L" "$R" -printf '%s %T@ %m\n' ;;
        rsync) measure rsync -a -n -i --delete "$L/" "$R/" ;;
        floor) measure "$FLOOR" -t "$cores" "$L" "$R" ;;
        floor8) measure "$FLOOR" -t 8 "$L" "$R" ;;
        floornx) measure "$FLOOR" -t "$cores" -n "$L" "$R" ;;
        cmp) measure "$ZORVCMP" -R "$L" "$R" ;;
        cmp8) measure env ZORV_SCAN_THREADS=8 "$ZORVCMP" -R "$L" "$R" ;;
        cmp15) measure env ZORV_SCAN_THREADS=15 "$ZORVCMP" -R "$L" "$R" ;;
        one) measure env ZORV_SCAN_THREADS=1 "$ZORVCMP" -R "$L" "$R" ;;
        empty) measure "$ZORVCMP" -R "$dir/empty-L" "$dir/empty-R" ;;
        cold_find) drop_caches; measure find "$L" "$R" -printf '%s %T@ %m\n' ;;
        cold_rsync) drop_caches; measure rsync -a -n -i --delete "$L/" "$R/" ;;
        cold_cmp) drop_caches; measure "$ZORVCMP" -R "$L" "$R" ;;
    esac
}
declare -A times mem
# Each once first, to warm the cache.
for n in "${names[@]}"; do run_one "$n" >/dev/null; times[$n]=""; mem[$n]=0; done
for ((i = 0; i < reps; i++)); do
    for n in "${names[@]}"; do
        read -r t m < <(run_one "$n")
        times[$n]+="$t "
        ((m > mem[$n])) && mem[$n]=$m
    done
done
declare -A t
# shellcheck disable=SC2086
for n in "${names[@]}"; do t[$n]=$(median ${times[$n]}); done

printf 'entries %d, %d cores, medians of %d alternating runs, warm cache\n' "$entries" "$cores" "$reps"
printf '  find L R -printf             %7.3f s\n' "${t[find]}"
printf '  rsync -a -n -i --delete      %7.3f s\n' "${t[rsync]}"
printf '  bare listing, %2d threads     %7.3f s   (8 threads %.3f s, no xattr listing %.3f s)\n' \
    "$cores" "${t[floor]}" "${t[floor8]}" "${t[floornx]}"
printf '  zorvcmp -R                   %7.3f s   (ZORV_SCAN_THREADS=1 %.3f s, =8 %.3f s, =15 %.3f s)\n' \
    "${t[cmp]}" "${t[one]}" "${t[cmp8]}" "${t[cmp15]}"
printf '%-44s %8s   %s\n' "figure" "now" "goal"
figure() {  # label, value, goal text, goal test on x
    printf '%-44s %8.3f   %-10s %s\n' "$1" "$2" "$3" "$(verdict "${4//x/$2}")"
}
figure "zorvcmp -R / find" "$(ratio "${t[cmp]}" "${t[find]}")" "<= 0.15" "x <= 0.15"
figure "zorvcmp -R / bare listing" "$(ratio "${t[cmp]}" "${t[floor]}")" "<= 1.6" "x <= 1.6"
figure "rsync -n / zorvcmp -R" "$(ratio "${t[rsync]}" "${t[cmp]}")" ">= 12" "x >= 12"
if ((cold)); then
    figure "cold: zorvcmp -R / find" "$(ratio "${t[cold_cmp]}" "${t[cold_find]}")" "<= 0.2" "x <= 0.2"
    figure "cold: rsync -n / zorvcmp -R" "$(ratio "${t[cold_rsync]}" "${t[cold_cmp]}")" ">= 4" "x >= 4"
else
    printf '%-44s %8s   %s\n' "cold: zorvcmp -R / find, rsync -n / zorvcmp" "-" "COLD=1 to measure"
fi
per_entry=$(bc -l <<<"(${mem[cmp]} - ${mem[empty]}) * 1024 / $entries")
figure "peak memory per entry (B), minus empty run" "$per_entry" "<= 130" "x <= 130"
figure "ZORV_SCAN_THREADS=15 / =8 (time)" "$(ratio "${t[cmp15]}" "${t[cmp8]}")" "< 1" "x < 1"
figure "one scan thread / find" "$(ratio "${t[one]}" "${t[find]}")" "<= 1.25" "x <= 1.25"
printf '  (peak memory %d kB, %d kB on two empty directories)\n' "${mem[cmp]}" "${mem[empty]}"
if [[ "${UI:-0}" == 1 ]]; then
    ZORVCMP="$ZORVCMP" "$root/bench/ui_bench.sh" "$dir"
else
    printf '%-44s %8s   %s\n' "desktop program figures" "-" "UI=1 (bench/ui_bench.sh)"
fi
