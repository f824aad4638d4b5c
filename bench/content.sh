#!/usr/bin/env bash
# What the content check costs: zorvcmp -R --content against zorvcmp -R on
# the benchmark trees, warm cache, and against `cmp -s` run over the same
# alike pairs one after the other. The goal: the check costs at most twice
# the cmp loop.
#
#   bench/content.sh [DIR]   (the trees of bench/make_trees.sh; default /tmp/zorv-bench)
#
# ZORVCMP names the program to measure; without it an optimised build is
# made in build-bench/. REPS sets the repetitions of the zorvcmp runs
# (default 3; the cmp loop, which takes minutes, runs once).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-/tmp/zorv-bench}"
reps="${REPS:-3}"
source "$root/bench/common.sh"
bench_trees "$dir"

bench_zorvcmp

work="$(mktemp -d)"
trap 'rm -rf -- "$work"' EXIT
cd "$work"

# Seconds for one run of "$@", stdout discarded (zorvcmp answers 1 when rows differ).
seconds() {
    local start=$EPOCHREALTIME
    "$@" >/dev/null 2>"$work/err" || [[ $? -eq 1 ]] || { cat "$work/err" >&2; exit 2; }
    bc -l <<<"$EPOCHREALTIME - $start"
}
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# The alike pairs, as the rules see them; the bench names hold no tab.
"$ZORVCMP" -R -A "$L" "$R" | cut -f2,3 >"$work/pairs" || true
pairs=$(wc -l <"$work/pairs")
echo "content: $pairs alike pairs"

# Warm the cache with both sides' bytes.
"$ZORVCMP" -R --content "$L" "$R" >/dev/null || true

plain=$(for _ in $(seq "$reps"); do seconds "$ZORVCMP" -R "$L" "$R"; done | median)
checked=$(for _ in $(seq "$reps"); do seconds "$ZORVCMP" -R --content "$L" "$R"; done | median)
check=$(bc -l <<<"$checked - $plain")

start=$EPOCHREALTIME
while IFS=$'\t' read -r l r; do
    cmp -s -- "$L/$l" "$R/$r" || true
done <"$work/pairs"
cmploop=$(bc -l <<<"$EPOCHREALTIME - $start")

ratio=$(bc -l <<<"$check / $cmploop")
printf 'zorvcmp -R            %8.3f s\n' "$plain"
printf 'zorvcmp -R --content  %8.3f s  (the check: %.3f s)\n' "$checked" "$check"
printf 'cmp -s over the pairs %8.3f s\n' "$cmploop"
printf 'check / cmp           %8.3f  (goal: at most 2)\n' "$ratio"
if (($(bc -l <<<"$ratio <= 2"))); then echo "content: goal met"; else echo "content: goal MISSED"; exit 1; fi
