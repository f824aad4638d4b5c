#!/usr/bin/env bash
# Runs zorvcmp -R on the benchmark trees side by side with its peers, warm
# cache, and prints the median times, the ratios and zorvcmp's peak memory
# per entry.
#
#   bench/compare.sh [DIR]   (the trees of bench/make_trees.sh; default /tmp/zorv-bench)
#
# ZORVCMP names the program to measure; without it an optimised build is
# made in build-bench/. REPS sets the repetitions (default 5).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-/tmp/zorv-bench}"
reps="${REPS:-5}"
L="$dir/L"
R="$dir/R"
[[ -f "$dir/.complete" ]] || "$root/bench/make_trees.sh" "$dir"

if [[ -z "${ZORVCMP:-}" ]]; then
    cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORV_UI=OFF >/dev/null
    cmake --build "$root/build-bench" --target zorvcmp zorv_bench >/dev/null
    ZORVCMP="$root/build-bench/bin/zorvcmp"
fi
for tool in find rsync /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "compare: $tool is missing" >&2; exit 2; }
done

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

entries=$(( $(find "$L" -type f | wc -l) + $(find "$R" -type f | wc -l) ))

# The peers run in turns, each once to warm the cache first, so that a
# change in the machine's load falls on all of them alike.
names=(find rsync cmp one empty)
run_one() {
    case "$1" in
        find) measure find "$L" "$R" -printf '%s %T@ %m\n' ;;
        rsync) measure rsync -a -n -i --delete "$L/" "$R/" ;;
        cmp) measure "$ZORVCMP" -R "$L" "$R" ;;
        one) measure env ZORV_SCAN_THREADS=1 "$ZORVCMP" -R "$L" "$R" ;;
        empty) measure "$ZORVCMP" -R "$dir/empty-L" "$dir/empty-R" ;;
    esac
}
declare -A times mem
for n in "${names[@]}"; do run_one "$n" >/dev/null; times[$n]=""; mem[$n]=0; done
for ((i = 0; i < reps; i++)); do
    for n in "${names[@]}"; do
        read -r t m < <(run_one "$n")
        times[$n]+="$t "
        ((m > mem[$n])) && mem[$n]=$m
    done
done
# shellcheck disable=SC2086
{
    t_find=$(median ${times[find]})
    t_rsync=$(median ${times[rsync]})
    t_cmp=$(median ${times[cmp]})
    t_one=$(median ${times[one]})
}
m_cmp=${mem[cmp]}
m_empty=${mem[empty]}

printf 'entries                      %d (median of %d runs each)\n' "$entries" "$reps"
printf 'find L R -printf             %.3f s\n' "$t_find"
printf 'rsync -a -n -i --delete      %.3f s\n' "$t_rsync"
printf 'zorvcmp -R L R               %.3f s   %.2f x find (goal <= 0.35)   rsync/zorvcmp %.2f (goal >= 5)\n' \
    "$t_cmp" "$(bc -l <<<"$t_cmp / $t_find")" "$(bc -l <<<"$t_rsync / $t_cmp")"
printf 'zorvcmp -R, one scan thread  %.3f s   %.2f x find (goal <= 1.25)\n' \
    "$t_one" "$(bc -l <<<"$t_one / $t_find")"
printf 'zorvcmp peak memory          %d kB (largest of the runs), %d kB on two empty directories: %.0f bytes per entry (goal <= 250)\n' \
    "$m_cmp" "$m_empty" "$(bc -l <<<"($m_cmp - $m_empty) * 1024 / $entries")"
if [[ -x "$(dirname "$ZORVCMP")/zorv_bench" ]]; then
    "$(dirname "$ZORVCMP")/zorv_bench" --benchmark_min_time=1 2>/dev/null | grep BM_ || true
fi
