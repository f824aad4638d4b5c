# Sourced by the benchmark scripts, after they set $root.

# bench_trees DIR: the tree pair of make_trees.sh in DIR (made when it is
# missing or was cut short), as $L and $R.
bench_trees() {
    L="$1/L"
    R="$1/R"
    [[ -f "$1/.complete" ]] || "$root/bench/make_trees.sh" "$1"
}

# bench_build DIR CONFIGURE_ARGS TARGET...: an optimised build of the
# targets in DIR (the programs land in DIR/bin/).
bench_build() {
    local dir="$1" configure="$2"
    shift 2
    local targets=()
    for t in "$@"; do targets+=(--target "$t"); done
    # shellcheck disable=SC2086 # the configure arguments are separate words
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release $configure >/dev/null
    cmake --build "$dir" "${targets[@]}" >/dev/null
}

# bench_zorvcmp [TARGET...]: $ZORVCMP as given, else an optimised build of
# zorvcmp (and of the other targets named) in build-bench/.
bench_zorvcmp() {
    if [[ -z "${ZORVCMP:-}" ]]; then
        bench_build "$root/build-bench" -DZORV_UI=OFF zorvcmp "$@"
        ZORVCMP="$root/build-bench/bin/zorvcmp"
    fi
}
