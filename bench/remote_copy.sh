#!/usr/bin/env bash
# Copies 20,000 small files to a remote side, here 127.0.0.1 over a real
# ssh connection to a server of the script's own, and sets the time of
# `zorvcmp -K 4220:L` (compare, mark all and copy) against `rsync -a` of
# the same files: medians of alternating runs, each into an empty target.
# The remote side is tried twice: with this build's zorvcmp on the remote
# PATH and without it (the remote sh does the checks).
#
#   bench/remote_copy.sh
#
# ZORVCMP names the program to measure; without it an optimised build is
# made in build-bench/. REPS sets the repetitions (default 5), FILES the
# number of files (default 20000, 100 bytes each, 1,000 to a folder),
# LOGIN the remote user (default the current one; root may name another,
# which then owns the target: a root whose shell start-up is slow pays it
# once for each remote command).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
reps="${REPS:-5}"
files="${FILES:-20000}"
source "$root/bench/common.sh"

bench_zorvcmp
ZORVCMP="$(cd "$(dirname "$ZORVCMP")" && pwd)/$(basename "$ZORVCMP")"
for tool in rsync ssh ssh-keygen /usr/sbin/sshd bc python3; do
    command -v "$tool" >/dev/null || { echo "remote_copy: $tool is missing" >&2; exit 2; }
done

login="${LOGIN:-$(id -un)}"
work="$(mktemp -d)"
chmod 711 "$work"
sshd_pid=""
cleanup() {
    [[ -n "$sshd_pid" ]] && kill "$sshd_pid" 2>/dev/null || true
    rm -rf -- "$work"
}
trap cleanup EXIT
cd "$work"

python3 - "$work/L" "$files" <<'TREE'
import os, sys
top, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    d = os.path.join(top, "d%03d" % (i // 1000))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "f%05d.txt" % i), "wb") as f:
        f.write(b"%099d\n" % i)
TREE

# The server: loopback only, keys of its own; one client key logs in with
# this build's zorvcmp on its PATH, the other without.
mkdir bin
ln -s "$ZORVCMP" bin/zorvcmp
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
ssh-keygen -q -t ed25519 -N '' -f host_key
ssh-keygen -q -t ed25519 -N '' -f with_key
ssh-keygen -q -t ed25519 -N '' -f sh_key
{
    echo "environment=\"PATH=$work/bin:/usr/bin:/bin\" $(cat with_key.pub)"
    echo "environment=\"PATH=/usr/bin:/bin\" $(cat sh_key.pub)"
} > authorized_keys
chmod 644 authorized_keys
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
PermitUserEnvironment PATH
MaxStartups 100
MaxSessions 100
CONFIG
[[ $(id -u) -eq 0 ]] && mkdir -p /run/sshd
/usr/sbin/sshd -D -f "$work/sshd_config" -E "$work/sshd.log" </dev/null >/dev/null 2>&1 &
sshd_pid=$!
for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.05
done

words() {
    echo "ssh -F /dev/null -p $port -i $work/$1 -o IdentitiesOnly=yes -o UserKnownHostsFile=$work/known_hosts -o BatchMode=yes"
}

fresh_target() {
    rm -rf -- "$work/R"
    mkdir "$work/R"
    [[ "$login" == "$(id -un)" ]] || chown "$login" "$work/R"
}

# measure: the wall seconds of one run into an emptied target, after
# checking that every file arrived.
measure() {
    fresh_target
    local start end
    start=$EPOCHREALTIME
    "$@" >/dev/null 2>"$work/err" || true
    end=$EPOCHREALTIME
    local got
    got=$(find "$work/R" -type f | wc -l)
    [[ "$got" -eq "$files" ]] || { echo "only $got files arrived: $(tail -3 "$work/err")" >&2; exit 1; }
    echo "$(bc -l <<<"$end - $start")"
}
# The same over a target that holds every file already (each is checked,
# then copied again).
measure_full() {
    local start end
    start=$EPOCHREALTIME
    "$@" >/dev/null 2>"$work/err" || true
    end=$EPOCHREALTIME
    echo "$(bc -l <<<"$end - $start")"
}
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# The CPU seconds (user and system) of one run into an emptied target, of
# the command and its children on this end (not the server's).
cpu_of() {
    fresh_target
    local me=$BASHPID before after
    before=$(awk '{print $16+$17}' "/proc/$me/stat")
    "$@" >/dev/null 2>&1 || true
    after=$(awk '{print $16+$17}' "/proc/$me/stat")
    bc -l <<<"($after - $before) / $(getconf CLK_TCK)"
}

run_rsync() { rsync -a -e "$(words with_key)" "$work/L/" "$login@127.0.0.1:$work/R/"; }
run_with() { "$ZORVCMP" -R -K 4220:L --rsh="$(words with_key)" "$work/L/" "$login@127.0.0.1:$work/R/"; }
run_sh() { "$ZORVCMP" -R -K 4220:L --rsh="$(words sh_key)" "$work/L/" "$login@127.0.0.1:$work/R/"; }

r=(); w=(); s=()
for ((i = 0; i < reps; i++)); do
    r+=("$(measure run_rsync)")
    w+=("$(measure run_with)")
    s+=("$(measure run_sh)")
done
mr=$(median "${r[@]}"); mw=$(median "${w[@]}"); ms=$(median "${s[@]}")
printf 'copy of %d files of 100 bytes to %s@127.0.0.1 (medians of %d; load %s)\n' \
    "$files" "$login" "$reps" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '  rsync -a                          %8.3f s\n' "$mr"
printf '  zorvcmp -K 4220:L, remote zorvcmp %8.3f s   %.2f x rsync (goal <= 1.2)\n' \
    "$mw" "$(bc -l <<<"$mw / $mr")"
printf '  zorvcmp -K 4220:L, remote sh      %8.3f s   %.2f x rsync\n' "$ms" "$(bc -l <<<"$ms / $mr")"
fw=(); fs=()
for ((i = 0; i < reps; i++)); do
    fw+=("$(measure_full run_with)")
    fs+=("$(measure_full run_sh)")
done
printf '  the same over a full target:      %8.3f s (remote zorvcmp), %.3f s (remote sh)\n' \
    "$(median "${fw[@]}")" "$(median "${fs[@]}")"
printf '  CPU seconds on this end (one run each): rsync %.2f, zorvcmp %.2f, sh form %.2f\n' \
    "$(cpu_of run_rsync)" "$(cpu_of run_with)" "$(cpu_of run_sh)"
