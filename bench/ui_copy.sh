#!/usr/bin/env bash
# Copies many marked files in the real window, offscreen, and prints how
# soon the window is idle again after the last file reached the disk: the
# copy's own end (buttons enabled, the progress dialog gone) and the end of
# the re-read that follows it, with the count the progress dialog showed
# last against the files on the disk.
#
#   bench/ui_copy.sh [DIR]   (scratch directory; default /tmp/zorv-uicopy)
#
# FILES (default 50000) files of 1 KB in folders of PER_FOLDER (default 100)
# are made on the left once; each run copies them into an empty right side
# whose folders are missing (the missing-folder question is answered "Yes
# to all"), or into its existing empty folders with INTO=existing. REPS sets
# the runs (default 3). ZORVALEN_BENCH names the program to measure; without
# it an optimised build is made in build-uibench/.
#
# The window runs on an X server of its own (Xvfb, 1600x1000), where every
# scroll and paint goes through the window system as on a desktop; with
# SCREEN=offscreen (or without Xvfb) on the offscreen platform, which draws
# into memory only and so hides much of what a busy window costs.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-/tmp/zorv-uicopy}"
files="${FILES:-50000}"
per="${PER_FOLDER:-100}"
reps="${REPS:-3}"
into="${INTO:-missing}"
source "$root/bench/common.sh"

if [[ -z "${ZORVALEN_BENCH:-}" ]]; then
    bench_build "$root/build-uibench" "" zorvalen_bench
    ZORVALEN_BENCH="$root/build-uibench/bin/zorvalen_bench"
fi

L="$dir/L-$files-$per"
R="$dir/R"
if [[ ! -f "$L/.complete" ]]; then
    rm -rf -- "$L"
    mkdir -p "$L"
    head -c 1024 /dev/urandom >"$dir/one"
    python3 - "$L" "$files" "$per" "$dir/one" <<'EOF'
import os, sys
top, files, per, one = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
data = open(one, "rb").read()
for i in range(files):
    folder = os.path.join(top, "d%05d" % (i // per))
    if i % per == 0:
        os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "f%05d.txt" % i), "wb") as f:
        f.write(data)
EOF
    touch "$L/.complete"
fi

work="$(mktemp -d)"
trap 'rm -rf -- "$work" "$R"' EXIT
cd "$work"
# A profile of its own: no logo, no hidden files (the marker file stays out).
mkdir -p "$work/cfg/zorvalen"
printf '[ZorvalenClient]\nZorvalenVersion=str:9:v1.09.11\nDisplayLogo=int:4:0\n' \
    >"$work/cfg/zorvalen/Zorvalen.ini"
printf '{"screens": [{"name": "bench", "x": 0, "y": 0, "width": 1920, "height": 1200, "logicalDpi": 96, "dpr": 1}]}\n' \
    >"$work/screen.json"

fresh_right() {
    rm -rf -- "$R"
    mkdir -p "$R"
    if [[ "$into" == existing ]]; then
        (cd "$L" && find . -mindepth 1 -type d -print0) | (cd "$R" && xargs -0 mkdir -p)
    fi
}

screen_kind="${SCREEN:-xvfb}"
command -v xvfb-run >/dev/null || screen_kind=offscreen
on_screen() {
    if [[ "$screen_kind" == offscreen ]]; then
        env QT_QPA_PLATFORM="offscreen:configfile=$work/screen.json" "$@"
    else
        xvfb-run -a -s "-screen 0 1600x1000x24" env QT_QPA_PLATFORM=xcb "$@"
    fi
}

run_copy() {
    local out="$work/figures" status=0
    rm -f -- "$out"
    fresh_right
    sync
    on_screen env XDG_CONFIG_HOME="$work/cfg" \
        timeout 900 "$ZORVALEN_BENCH" --copy "$out" -r "$L/" "$R/" >/dev/null 2>"$work/err" ||
        status=$?
    if [[ $status -ne 0 || ! -s "$out" ]]; then
        echo "ui_copy: $ZORVALEN_BENCH ended with status $status" >&2
        cat "$work/err" "$out" >&2 2>/dev/null || true
        exit 2
    fi
    sed -n 's/^bench: //p' "$out"
}

declare -A all
for ((i = 0; i < reps; i++)); do
    while IFS='=' read -r key value; do
        [[ "$value" ]] || { echo "ui_copy: $key" >&2; continue; }
        all[$key]+="$value "
    done < <(run_copy)
done

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
largest() { printf '%s\n' "$@" | sort -g | tail -n 1; }
# shellcheck disable=SC2086
med() { median ${all[$1]}; }
# shellcheck disable=SC2086
max() { largest ${all[$1]}; }
verdict() { if (($(bc -l <<<"$1"))); then echo "ok"; else echo "MISSED"; fi; }

printf 'files copied %d in folders of %d (target folders %s, on %s); questions asked: %.0f\n' \
    "$files" "$per" "$into" "$screen_kind" "$(max copy_boxes)"
printf '%-44s %10s %10s   %s\n' "($reps runs)" median largest goal
line() {  # key, label, goal expression on the largest value (x)
    local m x
    m=$(med "$1")
    x=$(max "$1")
    if [[ "$3" == - ]]; then
        printf '%-44s %10.1f %10.1f\n' "$2" "$m" "$x"
    else
        printf '%-44s %10.1f %10.1f   %s %s\n' "$2" "$m" "$x" "$3" "$(verdict "${4//x/$x}")"
    fi
}
line copy_last_file_ms "F4 to the last file on the disk (ms)" -
line copy_idle_ms "F4 to the window idle (ms)" -
line copy_idle_after_last_file_ms "window idle after the last file (ms)" "<= 1000" "x <= 1000"
line copy_reread_idle_after_last_file_ms "  and after the re-read (ms)" -
line copy_longest_gap_ms "  longest gap of the event loop (ms)" -
[[ -n "${all[copy_count_shown]:-}" ]] || all[copy_count_shown]="0 " all[copy_count_total]="0 "
shown=$(med copy_count_shown)
disk=$(med copy_files_on_disk)
printf '%-44s %10.0f of %.0f; on the disk %.0f   %s\n' "last progress count shown" "$shown" \
    "$(med copy_count_total)" "$disk" "$(verdict "$shown == $disk")"
