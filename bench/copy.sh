#!/usr/bin/env bash
# Times zorvcmp's copies against cp -a and rsync -a, and prints every figure
# against its goal: medians of alternating runs, so a change in the
# machine's load falls on all alike. Figures are for an idle machine.
#
#   bench/copy.sh [DIR]   (scratch space on the file system to measure; default /tmp/zorv-copy-bench)
#
# Two shapes: 20,000 files of 2 KB (200 folders of 100) copied into folders
# that exist already (zorvcmp -R -K 4220, which compares both sides first),
# and one file of 1 GiB. ZORVCMP names the program to measure; without it
# an optimised build is made in build-bench/. REPS sets the repetitions
# (default 5). Where strace is installed, one more run of each tool on the
# small files counts its system calls per file: on a loaded machine they,
# and the CPU seconds, say more than the wall times.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-/tmp/zorv-copy-bench}"
reps="${REPS:-5}"
source "$root/bench/common.sh"

bench_zorvcmp
for tool in cp rsync /usr/bin/time bc; do
    command -v "$tool" >/dev/null || { echo "copy: $tool is missing" >&2; exit 2; }
done

load_start=$(cut -d' ' -f1-3 /proc/loadavg)
mkdir -p "$dir"
work="$(mktemp -d -p "$dir")"
trap 'rm -rf -- "$work"' EXIT
# zorvcmp writes its error log into the current directory.
cd "$work"

folders=200
per=100
small="$work/small"
big="$work/big"
mkdir -p "$small" "$big"
# 2,048 characters of random text, written by the shell itself (no process per file).
data=$(head -c 1536 /dev/urandom | base64 -w 0)
for ((d = 0; d < folders; ++d)); do
    mkdir "$small/d$d"
    for ((f = 0; f < per; ++f)); do printf '%s' "$data" >"$small/d$d/f$f"; done
done
head -c $((1 << 30)) /dev/urandom >"$big/one.bin"
sync

# The target of a run, made again before each: empty folders for the small
# files, an empty directory for the large one.
fresh_target() {
    rm -rf -- "$work/to"
    mkdir "$work/to"
    if [[ "$1" == small ]]; then
        for ((d = 0; d < folders; ++d)); do mkdir "$work/to/d$d"; done
    fi
    sync
}

# Runs "$@" once with its output discarded; prints "seconds cpu-seconds".
measure() {
    /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" >/dev/null 2>"$work/err" || {
        echo "copy: $* failed: $(head -c 300 "$work/err")" >&2
        exit 1
    }
    awk '{printf "%s %.3f\n", $1, $2 + $3}' "$work/time"
}

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ratio() { bc -l <<<"$1 / $2"; }
verdict() { if (($(bc -l <<<"$1"))); then echo "ok"; else echo "MISSED"; fi; }

run_tool() {
    local shape="$1" tool="$2" from="$work/$1"
    fresh_target "$shape"
    case "$tool" in
        cmp) measure "$ZORVCMP" -R -K 4220 "$from/" "$work/to/" ;;
        cp) measure cp -a "$from/." "$work/to/" ;;
        rsync) measure rsync -a "$from/" "$work/to/" ;;
    esac
}

declare -A wall cpu
for shape in small big; do
    for tool in cmp cp rsync; do
        wall[$shape.$tool]=""
        cpu[$shape.$tool]=""
    done
    for ((i = 0; i < reps; ++i)); do
        for tool in cmp cp rsync; do
            read -r w c < <(run_tool "$shape" "$tool")
            wall[$shape.$tool]+="$w "
            cpu[$shape.$tool]+="$c "
        done
    done
done

# System calls per small file of each tool, and how many of them wait for
# or wake another thread (futex), from one run under strace.
declare -A calls futexes
if command -v strace >/dev/null; then
    for tool in cmp cp; do
        fresh_target small
        case "$tool" in
            cmp) strace -f -c -o "$work/strace" "$ZORVCMP" -R -K 4220 "$small/" "$work/to/" >/dev/null ;;
            cp) strace -f -c -o "$work/strace" cp -a "$small/." "$work/to/" ;;
        esac
        calls[$tool]=$(awk '$NF == "total" {print $4}' "$work/strace")
        futexes[$tool]=$(awk '$NF == "futex" {print $4}' "$work/strace")
    done
fi

# A copy that lost a byte would make every figure above worthless.
fresh_target big
"$ZORVCMP" -R -K 4220 "$big/" "$work/to/" >/dev/null
cmp -s "$big/one.bin" "$work/to/one.bin" || { echo "copy: the 1 GiB copy differs" >&2; exit 1; }

med() { median ${wall[$1]}; }
medcpu() { median ${cpu[$1]}; }

echo "zorvcmp copies on $(df -T "$dir" | awk 'NR == 2 {print $2}') ($dir), median of $reps alternating runs"
echo "load average: $load_start at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end"
printf '%-44s %10s %10s %10s\n' "" zorvcmp "cp -a" "rsync -a"
for shape in small big; do
    label="20,000 files of 2 KB into existing folders"
    [[ $shape == big ]] && label="one file of 1 GiB"
    printf '%-44s %9.3fs %9.3fs %9.3fs\n' "$label, time" "$(med $shape.cmp)" "$(med $shape.cp)" \
        "$(med $shape.rsync)"
    printf '%-44s %9.3fs %9.3fs %9.3fs\n' "$label, CPU" "$(medcpu $shape.cmp)" \
        "$(medcpu $shape.cp)" "$(medcpu $shape.rsync)"
done

small_time=$(ratio "$(med small.cmp)" "$(med small.cp)")
small_cpu=$(ratio "$(medcpu small.cmp)" "$(medcpu small.cp)")
big_speed=$(ratio "$(med big.cp)" "$(med big.cmp)")
echo
printf 'small files: time against cp -a   %6.2f x  (goal <= 1.0)   %s\n' "$small_time" \
    "$(verdict "$small_time <= 1.0")"
printf 'small files: CPU against cp -a    %6.2f x  (goal <= 1.5)   %s\n' "$small_cpu" \
    "$(verdict "$small_cpu <= 1.5")"
printf '1 GiB file: speed against cp -a   %6.2f x  (goal >= 0.95)  %s\n' "$big_speed" \
    "$(verdict "$big_speed >= 0.95")"
printf 'rsync -a against zorvcmp: small %.2f x, 1 GiB %.2f x (for reference)\n' \
    "$(ratio "$(med small.rsync)" "$(med small.cmp)")" "$(ratio "$(med big.rsync)" "$(med big.cmp)")"
if [[ -n "${calls[cmp]:-}" ]]; then
    files=$((folders * per))
    printf 'system calls per small file: zorvcmp %.1f (futex %.2f), cp -a %.1f (futex %.2f); zorvcmp includes its comparison\n' \
        "$(ratio "${calls[cmp]}" $files)" "$(ratio "${futexes[cmp]:-0}" $files)" \
        "$(ratio "${calls[cp]}" $files)" "$(ratio "${futexes[cp]:-0}" $files)"
fi
