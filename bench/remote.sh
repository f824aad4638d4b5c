#!/usr/bin/env bash
# Compares the benchmark trees with the right side on another machine over
# a real ssh connection to a server of the script's own (a host key, a
# client key and known_hosts in a scratch folder), side by side with its
# peers, and prints every figure against its goal: medians of alternating
# runs, on two links:
#
#   loopback  the server on 127.0.0.1;
#   delayed   the server in a network namespace of the script's own, its
#             link to a second namespace (the client's) through two tap
#             devices joined by vde_switch and wirefilter, which delays
#             each direction by DELAY_MS (default 25: a 50 ms round trip,
#             measured with ping and printed). Needs root.
#
#   bench/remote.sh [DIR]   (the trees of bench/make_trees.sh; default /tmp/zorv-bench)
#
# Figures per link: the comparison against `ssh host find -printf` alone and
# against `rsync -n -a -i --delete` over ssh, with no zorvcmp on the remote
# side (find lists it) and with the same zorvcmp there (its own listing; the
# server's PATH leads to a folder of the script's own); the same comparison
# through an sshfs mount of the remote side (one run, stopped after
# SSHFS_LIMIT seconds, default 300 on loopback and 120 on the delayed link:
# the ratio is then a lower bound, and says so); copying 20,000 files of
# 2 KB to the remote side against `rsync -a`, with zorvcmp there (medians)
# and without (one run). Only 127.0.0.1 and the two namespaces' own
# addresses (10.77.21.1 and .2, on no other interface) are ever addressed.
# Everything made is torn down at the end, on failure too; the copy's
# source files are kept in DIR/copy-source for the next run.
#
# ZORVCMP names the program to measure; without it an optimised build is
# made in build-bench/. REPS sets the repetitions (default 5), LINKS the
# links ("loopback delayed"), JITTER_MS a jitter added to the delay
# (default 0). scripts/setup --bench installs what it needs.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-/tmp/zorv-bench}"
reps="${REPS:-5}"
links="${LINKS:-loopback delayed}"
delay="${DELAY_MS:-25}"
jitter="${JITTER_MS:-0}"
source "$root/bench/common.sh"
bench_trees "$dir"

bench_zorvcmp
for tool in find rsync ssh ssh-keygen /usr/sbin/sshd bc python3; do
    command -v "$tool" >/dev/null || { echo "remote: $tool is missing" >&2; exit 2; }
done

work="$(mktemp -d)"
server_pids=()
namespaces=()
mounts=()
cleanup() {
    local ns pid m
    for m in "${mounts[@]}"; do
        mountpoint -q "$m" 2>/dev/null && { fusermount -u "$m" 2>/dev/null || fusermount -u -z "$m"; }
    done
    for pid in "${server_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    # Whatever still runs in the namespaces is this script's own: the
    # switch, the filter, the server's sessions.
    for ns in "${namespaces[@]}"; do
        for pid in $(ip netns pids "$ns" 2>/dev/null); do kill "$pid" 2>/dev/null || true; done
    done
    ((${#namespaces[@]})) && sleep 0.2
    for ns in "${namespaces[@]}"; do
        for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -9 "$pid" 2>/dev/null || true; done
        ip netns del "$ns" 2>/dev/null || true
    done
    rm -rf -- "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
cd "$work"

# The keys of the server and the client, trusted by each other only here.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
ssh-keygen -q -t ed25519 -N '' -f host_key
ssh-keygen -q -t ed25519 -N '' -f client_key
cp client_key.pub authorized_keys
ssh_words="ssh -F /dev/null -p $port -i $work/client_key -o IdentitiesOnly=yes -o UserKnownHostsFile=$work/known_hosts -o BatchMode=yes"
read -r -a ssh_cmd <<<"$ssh_words"
[[ $(id -u) -eq 0 ]] && mkdir -p /run/sshd
# The remote logins find zorvcmp here when zorvcmp_there put it there: the
# same program, so the listing and the copy's checks are its own.
remote_bin="$work/remote-bin"
mkdir -p "$remote_bin"
zorvcmp_there() {
    if [[ "$1" == yes ]]; then ln -sf "$ZORVCMP" "$remote_bin/zorvcmp"; else rm -f "$remote_bin/zorvcmp"; fi
}

# start_server ADDRESS [PREFIX...]: a server listening on ADDRESS only,
# started through PREFIX (entering a namespace), known to the client.
start_server() {
    local address="$1"
    shift
    echo "[$address]:$port $(cat host_key.pub)" >>known_hosts
    cat >"sshd_config.$address" <<CONFIG
Port $port
ListenAddress $address
HostKey $work/host_key
AuthorizedKeysFile $work/authorized_keys
PidFile $work/sshd.$address.pid
StrictModes no
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
PermitRootLogin prohibit-password
MaxStartups 100
Subsystem sftp internal-sftp
SetEnv PATH=$remote_bin:/usr/local/bin:/usr/bin:/bin
CONFIG
    "$@" /usr/sbin/sshd -D -f "$work/sshd_config.$address" -E "$work/sshd.$address.log" \
        </dev/null >/dev/null 2>&1 &
    server_pids+=($!)
    for _ in $(seq 100); do
        "$@" bash -c "exec 3<>/dev/tcp/$address/$port" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "remote: the server on $address did not start: $(head -c 300 "$work/sshd.$address.log")" >&2
    exit 1
}

# The delayed link: client namespace C (tap zbA$$, 10.77.21.1) and server
# namespace S (tap zbB$$, 10.77.21.2), the switch on A's side and the
# filter between the switch and B. No other interface but lo in either,
# so nothing sent there can leave the machine.
make_delayed_link() {
    local c="zorvb-c-$$" s="zorvb-s-$$" a="zbA$$" b="zbB$$" sw="$work/switch" ns
    for ns in "$c" "$s"; do
        ip netns add "$ns"
        namespaces+=("$ns")
        ip -n "$ns" link set lo up
    done
    ip -n "$c" tuntap add dev "$a" mode tap
    ip -n "$s" tuntap add dev "$b" mode tap
    ip -n "$c" addr add 10.77.21.1/24 dev "$a"
    ip -n "$s" addr add 10.77.21.2/24 dev "$b"
    ip -n "$c" link set "$a" up
    ip -n "$s" link set "$b" up
    local spec="$delay"
    [[ "$jitter" != 0 ]] && spec="$delay+$jitter"
    nsenter --net="/run/netns/$c" vde_switch --daemon --hub --tap "$a" --sock "$sw" \
        </dev/null >"$work/switch.log" 2>&1
    for _ in $(seq 50); do [[ -S "$sw/ctl" ]] && break; sleep 0.1; done
    # wirefilter wants a standard input that stays open; never through
    # dpipe, which damages packets.
    nsenter --net="/run/netns/$s" setsid -f sh -c \
        "sleep infinity | exec wirefilter -v '$sw:tap://$b' -d '$spec'" \
        </dev/null >"$work/wirefilter.log" 2>&1
    client_ns=(nsenter --net="/run/netns/$c")
    server_ns=(nsenter --net="/run/netns/$s")
    for _ in $(seq 50); do
        "${client_ns[@]}" ping -c 1 -W 1 -q 10.77.21.2 >/dev/null 2>&1 && return 0
    done
    echo "remote: the delayed link does not carry packets:" \
        "$(cat "$work/switch.log" "$work/wirefilter.log" | head -c 300)" >&2
    exit 1
}

measure() {
    local start end
    start=$EPOCHREALTIME
    "$@" >/dev/null 2>"$work/err" || true
    end=$EPOCHREALTIME
    bc -l <<<"$end - $start"
}
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ratio() { bc -l <<<"$1 / $2"; }
verdict() { if (($(bc -l <<<"$1"))); then echo "ok"; else echo "MISSED"; fi; }
load() { cut -d' ' -f1-3 /proc/loadavg; }
round_trip() {
    "${via[@]}" ping -c 10 -i 0.2 -q "$host" 2>/dev/null |
        awk -F'[/ ]' '/^rtt/ {printf "%s ms (min %s, max %s)", $8, $7, $9}'
}

# The copy's source: 20,000 files of 2 KB in 200 folders, kept for reuse.
copy_source="$dir/copy-source"
if [[ ! -f "$copy_source.complete" ]]; then
    rm -rf -- "$copy_source" "$copy_source.complete"
    mkdir -p "$copy_source"
    data=$(head -c 1536 /dev/urandom | base64 -w 0)
    for ((d = 0; d < 200; ++d)); do
        mkdir "$copy_source/d$d"
        for ((f = 0; f < 100; ++f)); do printf '%s' "$data" >"$copy_source/d$d/f$f"; done
    done
    touch "$copy_source.complete"
fi
copy_target="$work/copy-target"
fresh_target() {
    rm -rf -- "$copy_target"
    mkdir "$copy_target"
    sync
}
# One copy to the remote side by the program, checked whole; prints the
# seconds, or nothing when it copied nothing or not everything.
program_copy() {
    fresh_target
    local t
    t=$(measure "${via[@]}" "$ZORVCMP" -R -K 4220 --rsh="$ssh_words" "$copy_source/" \
        "$host:$copy_target/")
    [[ $(find "$copy_target" -type f | wc -l) -eq 20000 ]] && echo "$t"
    return 0
}

# measure_link LABEL SSHFS_LIMIT: every figure over the link to $host,
# entering the client's side through ${via[@]}.
measure_link() {
    local label="$1" limit="$2" i
    local rtt_before
    rtt_before=$(round_trip)
    local floor=() ours=() there=() rsync_n=()
    for ((i = 0; i < reps; i++)); do
        floor+=("$(measure "${via[@]}" "${ssh_cmd[@]}" "$host" \
            "find '$R' -mindepth 1 -printf '%y\\0%s\\0%T@\\0%m\\0%P\\0'")")
        zorvcmp_there no
        ours+=("$(measure "${via[@]}" "$ZORVCMP" -R --rsh="$ssh_words" "$L" "$host:$R")")
        zorvcmp_there yes
        there+=("$(measure "${via[@]}" "$ZORVCMP" -R --rsh="$ssh_words" "$L" "$host:$R")")
        rsync_n+=("$(measure "${via[@]}" rsync -n -a -i --delete -e "$ssh_words" "$L/" "$host:$R/")")
    done
    local f z zt r
    f=$(median "${floor[@]}")
    z=$(median "${ours[@]}")
    zt=$(median "${there[@]}")
    r=$(median "${rsync_n[@]}")

    # The copy: with zorvcmp there (its own steps check the files there),
    # medians; without it (a remote sh checks them), one run, being slow.
    local copies=() rsyncs=() copy_sh="" copy_err="" k="" c="" t
    zorvcmp_there yes
    for ((i = 0; i < reps; i++)); do
        t=$(program_copy)
        [[ -n "$t" ]] || { copy_err=$(head -c 200 "$work/err"); break; }
        copies+=("$t")
        fresh_target
        rsyncs+=("$(measure "${via[@]}" rsync -a -e "$ssh_words" "$copy_source/" "$host:$copy_target/")")
    done
    zorvcmp_there no
    if ((${#copies[@]} == reps)); then
        copy_sh=$(program_copy)
        [[ -n "$copy_sh" ]] || copy_err=$(head -c 200 "$work/err")
        k=$(median "${copies[@]}")
        c=$(median "${rsyncs[@]}")
    fi

    local s sshfs_note
    if [[ -z "$sshfs_ok" ]]; then
        sshfs_note="$sshfs_missing"
    else
        local mnt="$work/mnt-${label// /}" start end status=0
        mkdir -p "$mnt"
        mounts+=("$mnt")
        sshfs -o "ssh_command=${via[*]} $ssh_words" "$host:$R" "$mnt"
        start=$EPOCHREALTIME
        timeout "$limit" "$ZORVCMP" -R "$L" "$mnt" >/dev/null 2>"$work/err" || status=$?
        end=$EPOCHREALTIME
        fusermount -u "$mnt" 2>/dev/null || fusermount -u -z "$mnt"
        s=$(bc -l <<<"$end - $start")
        if ((status == 124)); then
            sshfs_note=$(printf 'stopped after %.0f s: > %.1f x zorvcmp (goal >= 10)  %s (a lower bound)' \
                "$s" "$(ratio "$s" "$z")" "$(verdict "$s >= 10 * $z")")
        else
            sshfs_note=$(printf '%8.3f s   %5.2f x zorvcmp (goal >= 10)   %s' \
                "$s" "$(ratio "$s" "$z")" "$(verdict "$s >= 10 * $z")")
        fi
    fi

    local files
    files=$(find "$L" "$R" -type f | wc -l)
    printf '\n%s link to %s: round trip %s before, %s after; load %s\n' \
        "$label" "$host" "$rtt_before" "$(round_trip)" "$(load)"
    printf '  comparison of %d files, medians of %d alternating runs\n' "$files" "$reps"
    printf '  ssh host find -printf alone        %8.3f s\n' "$f"
    printf '  zorvcmp -R L host:R                %8.3f s   %5.2f x find    (goal <= 1.3)  %s\n' \
        "$z" "$(ratio "$z" "$f")" "$(verdict "$z <= 1.3 * $f")"
    printf '    the same, zorvcmp there          %8.3f s   %5.2f x find    (goal <= 1.3)  %s\n' \
        "$zt" "$(ratio "$zt" "$f")" "$(verdict "$zt <= 1.3 * $f")"
    printf '  rsync -n -a -i --delete over ssh   %8.3f s   %5.2f x zorvcmp (goal >= 3)    %s\n' \
        "$r" "$(ratio "$r" "$z")" "$(verdict "$r >= 3 * $z")"
    printf '  zorvcmp -R L <sshfs mount of R>    %s\n' "$sshfs_note"
    printf '  copy of 20,000 files of 2 KB to host:DST: zorvcmp -R -K 4220 SRC host:DST\n'
    if [[ -z "$k" ]]; then
        echo "  the copy: not measured: it left files out: $copy_err"
        return 0
    fi
    printf '  rsync -a over ssh                  %8.3f s   (median of %d)\n' "$c" "$reps"
    printf '  the copy, zorvcmp there            %8.3f s   %5.2f x rsync   (goal <= 1.2)  %s\n' \
        "$k" "$(ratio "$k" "$c")" "$(verdict "$k <= 1.2 * $c")"
    if [[ -n "$copy_sh" ]]; then
        printf '  the copy, no zorvcmp there         %8.3f s   %5.2f x rsync   (goal <= 1.2)  %s (one run)\n' \
            "$copy_sh" "$(ratio "$copy_sh" "$c")" "$(verdict "$copy_sh <= 1.2 * $c")"
    else
        echo "  the copy, no zorvcmp there: it left files out: $copy_err"
    fi
    return 0
}

# FUSE is needed for sshfs: the device, and a mount that works.
sshfs_ok=""
sshfs_missing="not measured: sshfs is not installed (scripts/setup --bench)"
if command -v sshfs >/dev/null; then
    if [[ -c /dev/fuse ]]; then
        sshfs_ok=1
    else
        sshfs_missing="not measured: no /dev/fuse, so no FUSE mount works on this machine"
    fi
fi

echo "zorvcmp: $("$ZORVCMP" --version); $(nproc) cores; load $(load)"
for link in $links; do
    case "$link" in
        loopback)
            host=127.0.0.1
            via=()
            start_server 127.0.0.1
            measure_link loopback "${SSHFS_LIMIT:-300}"
            ;;
        delayed)
            if [[ $(id -u) -ne 0 ]]; then
                echo "delayed link: not measured (network namespaces need root)"
                continue
            fi
            for tool in ip nsenter vde_switch wirefilter ping; do
                command -v "$tool" >/dev/null || {
                    echo "remote: $tool is missing (scripts/setup --bench)" >&2
                    exit 2
                }
            done
            make_delayed_link
            host=10.77.21.2
            via=("${client_ns[@]}")
            start_server 10.77.21.2 "${server_ns[@]}"
            measure_link "$((2 * delay)) ms" "${SSHFS_LIMIT:-120}"
            ;;
        *)
            echo "remote: unknown link $link (loopback, delayed)" >&2
            exit 2
            ;;
    esac
done
