#!/usr/bin/env bash
# Compares the benchmark trees with the right side on another machine, here
# 127.0.0.1 over a real ssh connection to a server of the script's own (a
# host key, a client key and known_hosts in a scratch folder, a free port),
# side by side with its peers, and prints every figure against its goal:
# medians of alternating runs.
#
#   bench/remote.sh [DIR]   (the trees of bench/make_trees.sh; default /tmp/zorv-bench)
#
# ZORVCMP names the program to measure; without it an optimised build is
# made in build-bench/. REPS sets the repetitions (default 5). The sshfs
# figure needs sshfs (and /dev/fuse); without it that line says so.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-/tmp/zorv-bench}"
reps="${REPS:-5}"
source "$root/bench/common.sh"
bench_trees "$dir"

if [[ -z "${ZORVCMP:-}" ]]; then
    bench_build "$root/build-bench" -DZORV_UI=OFF zorvcmp
    ZORVCMP="$root/build-bench/bin/zorvcmp"
fi
for tool in find rsync ssh ssh-keygen /usr/sbin/sshd bc python3; do
    command -v "$tool" >/dev/null || { echo "remote: $tool is missing" >&2; exit 2; }
done

work="$(mktemp -d)"
sshd_pid=""
cleanup() {
    [[ -n "$sshd_pid" ]] && kill "$sshd_pid" 2>/dev/null || true
    mountpoint -q "$work/mnt" 2>/dev/null && fusermount -u "$work/mnt" || true
    rm -rf -- "$work"
}
trap cleanup EXIT
cd "$work"

# The server: loopback only, keys of its own.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
ssh-keygen -q -t ed25519 -N '' -f host_key
ssh-keygen -q -t ed25519 -N '' -f client_key
cp client_key.pub authorized_keys
echo "[127.0.0.1]:$port $(cat host_key.pub)" > known_hosts
cat > sshd_config <<CONFIG
Port $port
ListenAddress 127.0.0.1
HostKey $work/host_key
AuthorizedKeysFile $work/authorized_keys
PidFile $work/sshd.pid
StrictModes no
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
PermitRootLogin prohibit-password
MaxStartups 100
Subsystem sftp internal-sftp
CONFIG
[[ $(id -u) -eq 0 ]] && mkdir -p /run/sshd
/usr/sbin/sshd -D -f "$work/sshd_config" -E "$work/sshd.log" </dev/null >/dev/null 2>&1 &
sshd_pid=$!
for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.05
done

ssh_words="ssh -F /dev/null -p $port -i $work/client_key -o IdentitiesOnly=yes -o UserKnownHostsFile=$work/known_hosts -o BatchMode=yes"
read -r -a ssh_cmd <<<"$ssh_words"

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

find_floor=(); ours=(); rsync_n=()
for ((i = 0; i < reps; i++)); do
    find_floor+=("$(measure "${ssh_cmd[@]}" 127.0.0.1 "find '$R' -mindepth 1 -printf '%y\\0%s\\0%T@\\0%m\\0%P\\0'")")
    ours+=("$(measure "$ZORVCMP" -R --rsh="$ssh_words" "$L" "127.0.0.1:$R")")
    rsync_n+=("$(measure rsync -n -a -i --delete -e "$ssh_words" "$L/" "127.0.0.1:$R/")")
done
f=$(median "${find_floor[@]}"); z=$(median "${ours[@]}"); r=$(median "${rsync_n[@]}")
files=$(find "$L" "$R" -type f | wc -l)
printf 'remote comparison of %d files over ssh to 127.0.0.1 (medians of %d)\n' "$files" "$reps"
printf '  ssh host find -printf alone      %8.3f s\n' "$f"
printf '  zorvcmp -R L host:R              %8.3f s   %.2f x find   (goal <= 1.3)  %s\n' \
    "$z" "$(ratio "$z" "$f")" "$(verdict "$z <= 1.3 * $f")"
printf '  rsync -n -a -i --delete over ssh %8.3f s   %.2f x zorvcmp (goal >= 3)   %s\n' \
    "$r" "$(ratio "$r" "$z")" "$(verdict "$r >= 3 * $z")"

if command -v sshfs >/dev/null && [[ -e /dev/fuse ]]; then
    mkdir -p "$work/mnt"
    sshfs -o "ssh_command=$ssh_words" "127.0.0.1:$R" "$work/mnt"
    s=$(measure "$ZORVCMP" -R "$L" "$work/mnt")
    fusermount -u "$work/mnt"
    printf '  zorvcmp -R L <sshfs mount of R>  %8.3f s   %.2f x zorvcmp (goal >= 10)  %s\n' \
        "$s" "$(ratio "$s" "$z")" "$(verdict "$s >= 10 * $z")"
else
    echo "  sshfs: not measured (sshfs or /dev/fuse missing)"
fi
