#!/usr/bin/env bash
# How zorvcmp -R, find and rsync -n grow with the number of entries: builds
# tree pairs of bench/make_trees.sh at several sizes, times each program
# (median of REPS alternating runs, warm cache; cold as well with COLD=1,
# which drops the page cache before each such run and needs root), takes
# zorvcmp's peak memory, writes the figures to docs/scaling.dat and draws
# docs/scaling.png (gnuplot: scripts/setup --bench installs it).
#
#   bench/scaling.sh [DIR]   (trees in DIR/N for each size; default /tmp/zorv-scale)
#
# SIZES lists the files per side (default "5000 50000 200000 1000000", that
# is about 10k, 100k, 400k and 2M entries); ZORVCMP names the program.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
base="${1:-/tmp/zorv-scale}"
reps="${REPS:-3}"
sizes=(${SIZES:-5000 50000 200000 1000000})
data="$root/docs/scaling.dat"
plot="$root/docs/scaling.png"

source "$root/bench/common.sh"
bench_zorvcmp
for tool in find rsync /usr/bin/time bc gnuplot; do
    command -v "$tool" >/dev/null || { echo "scaling: $tool is missing (scripts/setup --bench)" >&2; exit 2; }
done
cold=0
if [[ "${COLD:-0}" == 1 ]]; then
    if sync && echo 3 >/proc/sys/vm/drop_caches 2>/dev/null; then cold=1; else echo "scaling: cannot drop caches, warm figures only" >&2; fi
fi

work="$(mktemp -d)"
trap 'rm -rf -- "$work"' EXIT
cd "$work"

# Runs "$@" once with stdout discarded; prints "seconds peak-kB".
measure() {
    local start=$EPOCHREALTIME
    /usr/bin/time -f "%M" -o "$work/mem" "$@" >/dev/null 2>/dev/null || true
    echo "$(bc -l <<<"$EPOCHREALTIME - $start") $(tail -n 1 "$work/mem")"
}
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

mkdir "$work/empty-L" "$work/empty-R"
empty_kb=$(measure "$ZORVCMP" -R "$work/empty-L" "$work/empty-R" | cut -d' ' -f2)
printf '# entries zorvcmp_s find_s rsync_s zorvcmp_peak_MB zorvcmp_cold_s find_cold_s rsync_cold_s\n' >"$data"
for n in "${sizes[@]}"; do
    dir="$base/$n"
    FILES=$n "$root/bench/make_trees.sh" "$dir" >/dev/null
    L="$dir/L" R="$dir/R"
    entries=$(( $(find "$L" -mindepth 1 | wc -l) + $(find "$R" -mindepth 1 | wc -l) ))
    declare -A t=() peak=()
    progs=(cmp find rsync)
    ((cold)) && progs+=(cold_cmp cold_find cold_rsync)
    run() {
        case "$1" in
            cmp) measure "$ZORVCMP" -R "$L" "$R" ;;
            find) measure find "$L" "$R" -printf '%s %T@ %m\n' ;;
            rsync) measure rsync -a -n -i --delete "$L/" "$R/" ;;
            cold_*) sync; echo 3 >/proc/sys/vm/drop_caches; run "${1#cold_}" ;;
        esac
    }
    for p in "${progs[@]}"; do run "$p" >/dev/null; t[$p]=""; peak[$p]=0; done
    for ((i = 0; i < reps; i++)); do
        for p in "${progs[@]}"; do
            read -r s m < <(run "$p")
            t[$p]+="$s "
            ((m > peak[$p])) && peak[$p]=$m
        done
    done
    # shellcheck disable=SC2086
    line="$entries $(median ${t[cmp]}) $(median ${t[find]}) $(median ${t[rsync]})"
    line+=" $(bc -l <<<"(${peak[cmp]} - $empty_kb) / 1024")"
    if ((cold)); then
        # shellcheck disable=SC2086
        line+=" $(median ${t[cold_cmp]}) $(median ${t[cold_find]}) $(median ${t[cold_rsync]})"
    else
        line+=" NaN NaN NaN"
    fi
    echo "$line" >>"$data"
    echo "scaling: $line"
done

# The cold lines only where they were measured.
cold_lines=""
if ((cold)); then
    cold_lines=', "" using 1:6 with linespoints dt 2 title "zorvcmp -R, cold"'
    cold_lines+=', "" using 1:7 with linespoints dt 2 title "find, cold"'
    cold_lines+=', "" using 1:8 with linespoints dt 2 title "rsync -n, cold"'
fi
gnuplot <<GP
set terminal pngcairo size 1100,480 font "DejaVu Sans,10" noenhanced
set output "$plot"
set multiplot layout 1,2 title "zorvcmp -R, find and rsync -n on tree pairs of bench/make_trees.sh ($(nproc) cores, $( ((cold)) && echo "warm and cold" || echo "warm") cache, median of $reps runs)"
set logscale xy
set format x "%.0s%c"
set xrange [5000:5000000]
set grid
set key top left
set xlabel "entries (both sides)"
set ylabel "wall time (s)"
set title "time"
plot "$data" using 1:2 with linespoints lw 2 title "zorvcmp -R", \
     "" using 1:3 with linespoints lw 2 title "find -printf", \
     "" using 1:4 with linespoints lw 2 title "rsync -a -n -i --delete"$cold_lines
set ylabel "peak memory above an empty run (MB)"
set title "zorvcmp -R memory"
plot "$data" using 1:5 with linespoints lw 2 title "zorvcmp -R"
unset multiplot
GP
echo "scaling: figures in $data, plot in $plot"
