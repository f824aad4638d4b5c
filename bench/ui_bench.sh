#!/usr/bin/env bash
# Runs the real program on the benchmark trees, offscreen, and prints how
# soon the window shows both filled containers, counted from the moment the
# program is started and after loading ends, how Mark
# (F2) of every row and paging through the lists keep the window answering,
# and the program's peak memory next to that of zorvcmp -R on the same trees.
# The CPU seconds (user and system, every thread) stand beside the times,
# and the load average of the run below them: on a busy machine the wall
# times grow, the CPU seconds much less.
#
#   bench/ui_bench.sh [DIR]   (the trees of bench/make_trees.sh; default /tmp/zorv-bench-1m)
#
# The goals of the two ratios against zorvcmp are set at 2 x 1,000,000
# files: a DIR without trees gets such a pair, of empty files (the scan
# reads no data; FILES and EMPTY as for make_trees.sh choose another).
# ZORVALEN_BENCH and ZORVCMP name the programs to measure; without them an
# optimised build is made in build-uibench/. REPS sets the alternating runs
# of each program (default 5),
# SCREEN the size of the offscreen screen (default 1920x1200; the window
# takes the size the program gives it on such a screen).
#
# zorvalen_bench is the desktop program with a probe on its real window
# (bench/window/): after the first pass, one Mark and a round of paging it
# writes its timings into the file its first argument names and quits. The
# longest gap is the longest time the event loop could not answer (a 1 ms
# timer that did not fire): a frozen frame.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-/tmp/zorv-bench-1m}"
reps="${REPS:-5}"
export FILES="${FILES:-1000000}" EMPTY="${EMPTY-1}"
source "$root/bench/common.sh"
bench_trees "$dir"

if [[ -z "${ZORVALEN_BENCH:-}" || -z "${ZORVCMP:-}" ]]; then
    bench_build "$root/build-uibench" "" zorvalen_bench zorvcmp
    ZORVALEN_BENCH="${ZORVALEN_BENCH:-$root/build-uibench/bin/zorvalen_bench}"
    ZORVCMP="${ZORVCMP:-$root/build-uibench/bin/zorvcmp}"
fi
[[ -x /usr/bin/time ]] || { echo "ui_bench: /usr/bin/time is missing" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf -- "$work"' EXIT
cd "$work"
# A profile of its own: no start-up logo over the first pass, and the
# user's own options left out of the figures.
mkdir -p "$work/cfg/zorvalen"
printf '[ZorvalenClient]\nZorvalenVersion=str:9:v1.09.11\nDisplayLogo=int:4:0\n' \
    >"$work/cfg/zorvalen/Zorvalen.ini"
screen="${SCREEN:-1920x1200}"
printf '{"screens": [{"name": "bench", "x": 0, "y": 0, "width": %d, "height": %d, "logicalDpi": 96, "dpr": 1}]}\n' \
    "${screen%x*}" "${screen#*x}" >"$work/screen.json"

# One run of the program on LEFT RIGHT; prints its figures as key=value
# lines, with its peak resident size as peak_rss_kb and the time from its
# start (the moment this script starts it) to both lists filled as
# start_to_filled_ms.
run_window() {
    local out="$work/figures" status=0 start
    rm -f -- "$out"
    start=$EPOCHREALTIME
    env XDG_CONFIG_HOME="$work/cfg" QT_QPA_PLATFORM="offscreen:configfile=$work/screen.json" \
        /usr/bin/time -f "%M" -o "$work/mem" \
        timeout 600 "$ZORVALEN_BENCH" "$out" -r "$1" "$2" >/dev/null 2>"$work/err" || status=$?
    if [[ $status -ne 0 || ! -s "$out" ]]; then
        echo "ui_bench: $ZORVALEN_BENCH ended with status $status" >&2
        cat "$work/err" "$out" >&2 2>/dev/null || true
        exit 2
    fi
    sed -n 's/^bench: //p' "$out"
    echo "peak_rss_kb=$(tail -n 1 "$work/mem")"
    local filled
    filled=$(sed -n 's/^bench: filled_epoch_ms=//p' "$out")
    [[ -n "$filled" ]] && echo "start_to_filled_ms=$(bc -l <<<"$filled - $start * 1000")"
}

# Prints zorvcmp's peak kB; its wall time in ms goes to $work/cmp_ms, its
# user and system time in ms to $work/cmp_cpu_ms.
peak_cmp() {
    local start=$EPOCHREALTIME kb user sys
    /usr/bin/time -f "%M %U %S" -o "$work/mem" "$ZORVCMP" -R "$@" >/dev/null 2>&1 || true
    bc <<<"($EPOCHREALTIME - $start) * 1000 / 1" >"$work/cmp_ms"
    read -r kb user sys < <(tail -n 1 "$work/mem")
    bc <<<"($user + $sys) * 1000 / 1" >"$work/cmp_cpu_ms"
    echo "$kb"
}

# Warm cache for both programs.
"$ZORVCMP" -R "$L" "$R" >/dev/null 2>&1 || true

load_start=$(cut -d' ' -f1-3 /proc/loadavg)
declare -A all
for ((i = 0; i < reps; i++)); do
    while IFS='=' read -r key value; do
        [[ "$value" ]] || { echo "ui_bench: $key" >&2; continue; }
        all[$key]+="$value "
    done < <(run_window "$L" "$R")
    all[cmp_peak_kb]+="$(peak_cmp "$L" "$R") "
    all[cmp_ms]+="$(cat "$work/cmp_ms") "
    all[cmp_cpu_ms]+="$(cat "$work/cmp_cpu_ms") "
done
empty_window=$(run_window "$dir/empty-L" "$dir/empty-R" | sed -n 's/^peak_rss_kb=//p')
empty_cmp=$(peak_cmp "$dir/empty-L" "$dir/empty-R")

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
largest() { printf '%s\n' "$@" | sort -g | tail -n 1; }
# shellcheck disable=SC2086
med() { median ${all[$1]}; }
# shellcheck disable=SC2086
max() { largest ${all[$1]}; }
verdict() { if (($(bc -l <<<"$1"))); then echo "ok"; else echo "MISSED"; fi; }

printf 'rows per side                       %.0f; marked by F2: %.0f; window %.0fx%.0f, %.0f rows a page\n' \
    "$(med rows_left)" "$(med mark_marked_left)" "$(med window_width)" "$(med window_height)" \
    "$(med scroll_rows_per_page)"
printf '%-36s %10s %10s   %s\n' "($reps runs)" median largest goal
line() {  # key, label, goal expression on the largest value (x)
    local m x
    m=$(med "$1")
    x=$(max "$1")
    if [[ "$3" == - ]]; then
        printf '%-36s %10.1f %10.1f\n' "$2" "$m" "$x"
    else
        printf '%-36s %10.1f %10.1f   %s %s\n' "$2" "$m" "$x" "$3" "$(verdict "${4//x/$x}")"
    fi
}
line start_to_filled_ms "process start to both lists filled (ms)" -
line cpu_to_filled_ms "  CPU seconds until then (ms)" -
line load_pass_ms "first pass, scan to fill end (ms)" -
line load_shown_after_end_ms "both lists shown after load end (ms)" "<= 1000" "x <= 1000"
line load_longest_gap_ms "  longest gap while loading (ms)" -
line mark_work_ms "Mark (F2) of every row, work (ms)" -
line mark_shown_ms "Mark (F2) shown (ms)" "< 1000" "x < 1000"
line mark_longest_gap_ms "  longest gap while marking (ms)" "< 100" "x < 100"
line scroll_page_mean_ms "page by page, mean per page (ms)" -
line scroll_page_max_ms "page by page, slowest page (ms)" "< 100" "x < 100"
line scroll_jump_max_ms "End / Home jump, slowest (ms)" "< 100" "x < 100"
line scroll_longest_gap_ms "  longest gap while scrolling (ms)" "< 100" "x < 100"
printf 'pages scrolled per run               %.0f (stuck steps: %.0f)\n' \
    "$(med scroll_pages)" "$(max scroll_stuck_steps)"
w=$(max peak_rss_kb)
c=$(max cmp_peak_kb)
printf 'peak memory, zorvalen                %d kB (%d kB on two empty directories)\n' "$w" "$empty_window"
printf 'peak memory, zorvcmp -R              %d kB (%d kB on two empty directories)\n' "$c" "$empty_cmp"
printf 'ratio zorvalen / zorvcmp, memory     %.2f   <= 1.3 %s\n' "$(bc -l <<<"$w / $c")" \
    "$(verdict "$w <= 1.3 * $c")"
# From process start to both lists filled, against zorvcmp's whole run
# (also from its start).
shown=$(med start_to_filled_ms)
printf 'process start to both lists filled / zorvcmp  %.2f   <= 1.2 %s   (%.0f ms / %.0f ms)\n' \
    "$(bc -l <<<"$shown / $(med cmp_ms)")" "$(verdict "$shown <= 1.2 * $(med cmp_ms)")" \
    "$shown" "$(med cmp_ms)"
cpu=$(med cpu_to_filled_ms)
printf '%-46s %.2f   (%.0f ms / %.0f ms)\n' "  CPU seconds until then / zorvcmp's" \
    "$(bc -l <<<"$cpu / $(med cmp_cpu_ms)")" "$cpu" "$(med cmp_cpu_ms)"
if (($(med rows_left | cut -d. -f1) < 1000000)); then
    echo "(the goals of the ratios are set at 2 x 1,000,000 files; these trees hold fewer)"
fi
printf 'load average: %s at the start, %s at the end\n' "$load_start" "$(cut -d' ' -f1-3 /proc/loadavg)"
