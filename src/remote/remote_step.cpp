#include "remote/remote_step.h"

#include <optional>

#include "remote/remote_listing.h"
#include "remote/remote_side.h"
#include "remote/side_names.h"
#include "remote/step_records.h"

namespace zv {

namespace {

// No one script grows without bound, whatever the number of names: each
// batch is one command of its own.
constexpr std::size_t kBatchNames = 1000;
constexpr std::size_t kBatchBytes = 256 * 1024;

enum class StepKind { Stat, Delete };

// The shell functions of the form without zorvcmp, each name handled in a
// subshell of its own. w: enters the directory that holds ./$1 and sets F
// to the bare name, or fails with the reason in R. The directory is
// entered as the kernel finds it, then its physical path must be the one
// below the side (B) that the name spells: a link anywhere on the way
// changes that path, and the directory stays the one checked whatever is
// renamed meanwhile. t: the state of ./$1 in S as a check's record ("-"
// when not there), its type letter in T and its mode in M. s: a check's
// record. d: a delete's record (after deleting, unless the file must stay).
std::string ShellFunctions(bool overwrite) {
    return std::string(
               "cd -P . || exit 5\n"
               "B=${PWD%/}\n"
               "w() {\n"
               "  F=$1; R=") +
           QuoteForShell(kKeptMissing) +
           "\n"
           "  case $1 in */*) ;; *) return 0;; esac\n"
           "  F=${1##*/}\n"
           "  cd -P -- \"./${1%/*}\" 2>/dev/null || return 1\n"
           "  [ \"$PWD\" = \"$B/${1%/*}\" ] || { R=" +
           QuoteForShell(kKeptLinkInPath) +
           "; return 1; }\n"
           "}\n"
           "t() {\n"
           "  S=-\n"
           "  w \"$1\" || return 0\n"
           "  [ -e \"./$F\" ] || [ -L \"./$F\" ] || return 0\n"
           "  x=$(find -P \"./$F\" -maxdepth 0 -printf '%y %s %T@ %m' 2>/dev/null) || return 0\n"
           "  set -- $x\n"
           "  [ $# -eq 4 ] || return 0\n"
           "  n=${3#*.}; [ \"$n\" = \"$3\" ] && n=\n"
           "  n=${n}000000000\n"
           "  while [ ${#n} -gt 9 ]; do n=${n%?}; done\n"
           "  S=\"$1 $2 ${3%%.*}.$n\"; T=$1; M=000$4\n"
           "}\n"
           "s() ( t \"$1\"; printf '%s\\000' \"$S\" )\n"
           "k() { printf '%s\\000' \"-$1\"; }\n"
           "d() (\n"
           "  t \"$1\"\n"
           "  [ \"$S\" = - ] && { k \"$R\"; exit; }\n"
           "  [ \"$T\" = d ] && { k " +
           QuoteForShell(kKeptDirectory) +
           "; exit; }\n"
           "  c=o; [ \"$T\" = f ] && c=f\n"
           "  [ -z \"$2\" ] || [ \"$c ${S#* }\" = \"$2\" ] || { k " +
           QuoteForShell(kKeptChanged) +
           "; exit; }\n"
           "  m=${M%??}\n" +
           (overwrite ? std::string()
                      : "  [ \"$T\" = l ] || case $m in *[2367]) ;; *) k " +
                            QuoteForShell(kKeptReadOnly) + "; exit;; esac\n") +
           "  if x=$(rm -f -- \"./$F\" 2>&1); then printf '+\\000'; else k \"${x##*: }\"; fi\n"
           ")\n";
}

// The script of one batch for `sh -s` there: the whole of it one group,
// read before any of it runs, so that nothing it starts can take the rest
// of the script from its input. Every name (and expected state) in it is
// one single-quoted word, "./" before it.
std::string BatchScript(StepKind kind, const RemoteName& name, const RemoteNamesRequest& request,
                        const std::vector<std::string>& expected, std::size_t begin,
                        std::size_t end) {
    const bool del = kind == StepKind::Delete;
    auto quoted = [&](std::size_t i) {
        std::string words = QuoteForShell(request.names[i]);
        if (del) words += " " + QuoteForShell(expected.empty() ? std::string() : expected[i]);
        return words;
    };
    std::string script = "{\nexec </dev/null\nset -f\nLC_ALL=C\nexport LC_ALL\n" +
                         EnterSideCommand(name.path) + "\nif " + SameZorvcmpTest() + "; then\n{\n";
    for (std::size_t i = begin; i < end; ++i)
        script +=
            std::string(del ? "printf '%s\\000%s\\000' " : "printf '%s\\000' ") + quoted(i) + "\n";
    script += std::string("} | zorvcmp --step ") + (del ? "delete" : "stat") + " --from0 " +
              (del && request.overwrite ? "-Y " : "") + "-- .\nexit\nfi\n";
    script +=
        "find -P . -maxdepth 0 -printf '' 2>/dev/null || { echo 'find: no -printf' >&2; exit "
        "127; }\n";
    script += ShellFunctions(request.overwrite);
    for (std::size_t i = begin; i < end; ++i) script += (del ? "d " : "s ") + quoted(i) + "\n";
    return script + "}\n";
}

// The side of the request, its names checked and its host connected.
std::optional<RemoteName> Prepare(SshConnections& ssh, const RemoteNamesRequest& request,
                                  const CancelCheck& cancelled, std::string& error) {
    std::optional<RemoteName> name = ParseRemoteName(request.sideDir);
    if (!name) {
        error = request.sideDir + ": not a usable remote name";
        return std::nullopt;
    }
    for (const std::string& n : request.names) {
        if (const char* fault = SideNameFault(n)) {
            error = "not a name below the side: '" + n + "' (" + fault + ")";
            return std::nullopt;
        }
    }
    if (!request.names.empty() && !ssh.Connect(*name, cancelled, error)) return std::nullopt;
    return name;
}

// Runs the names in batches; `take` reads each batch's records (false:
// malformed). False with one message at the first batch that failed.
template <typename Take>
bool RunBatches(SshConnections& ssh, StepKind kind, const RemoteName& name,
                const RemoteNamesRequest& request, const std::vector<std::string>& expected,
                const CancelCheck& cancelled, std::string& error, Take take) {
    const char* task = kind == StepKind::Delete ? "delete files in" : "check the files of";
    std::size_t begin = 0;
    while (begin < request.names.size()) {
        std::size_t end = begin;
        std::size_t bytes = 0;
        while (end < request.names.size() && end - begin < kBatchNames &&
               (end == begin || bytes + request.names[end].size() < kBatchBytes))
            bytes += request.names[end++].size() * 2 + 64;
        const ChildResult r = ssh.Run(
            name, "sh -s", BatchScript(kind, name, request, expected, begin, end), cancelled);
        // zorvcmp ends with 1 when a file stayed: its records still tell.
        if (!r.started || r.cancelled || (r.exitStatus != 0 && r.exitStatus != 1)) {
            error = RemoteFailure(name, r, task);
            return false;
        }
        std::vector<std::string_view> records;
        if (!SplitRecords(r.out, end - begin, records) || !take(begin, records)) {
            error = "the answer of " + name.host + " is malformed: not one record for each of " +
                    std::to_string(end - begin) + " names" +
                    (r.err.empty() ? "" : " (" + SshWords(r.err) + ")");
            return false;
        }
        begin = end;
    }
    return true;
}

}  // namespace

bool RemoteStat(SshConnections& ssh, const RemoteNamesRequest& request,
                std::vector<RemoteFileState>& states, const CancelCheck& cancelled,
                std::string& error) {
    states.clear();
    const std::optional<RemoteName> name = Prepare(ssh, request, cancelled, error);
    if (!name) return false;
    std::vector<RemoteFileState> read(request.names.size());
    auto take = [&](std::size_t begin, const std::vector<std::string_view>& records) {
        for (std::size_t i = 0; i < records.size(); ++i)
            if (!ParseStateRecord(records[i], read[begin + i])) return false;
        return true;
    };
    if (!RunBatches(ssh, StepKind::Stat, *name, request, {}, cancelled, error, take)) return false;
    states = std::move(read);
    return true;
}

bool RemoteDelete(SshConnections& ssh, const RemoteNamesRequest& request,
                  const std::vector<RemoteFileState>& expected, RemoteDeleteResult& result,
                  const CancelCheck& cancelled, std::string& error) {
    result = {};
    if (!expected.empty() && expected.size() != request.names.size()) {
        error = "not one expected state for each name to delete";
        return false;
    }
    const std::optional<RemoteName> name = Prepare(ssh, request, cancelled, error);
    if (!name) return false;
    std::vector<std::string> expectedWords;
    for (const RemoteFileState& e : expected) expectedWords.push_back(ExpectedRecord(e));
    const std::size_t count = request.names.size();
    result.deleted.assign(count, false);
    result.reasons.assign(count, {});
    std::size_t told = 0;
    auto take = [&](std::size_t begin, const std::vector<std::string_view>& records) {
        for (std::size_t i = 0; i < records.size(); ++i) {
            const std::string_view rec = records[i];
            if (rec != "+" && (rec.size() < 2 || rec.front() != '-')) return false;
            result.deleted[begin + i] = rec == "+";
            result.reasons[begin + i] = rec == "+" ? std::string() : std::string(rec.substr(1));
        }
        told = begin + records.size();
        return true;
    };
    if (RunBatches(ssh, StepKind::Delete, *name, request, expectedWords, cancelled, error, take))
        return true;
    // What a failed batch did there is not known: its names are not
    // counted as deleted, and the side should be listed again.
    for (std::size_t i = told; i < count; ++i) {
        result.deleted[i] = false;
        result.reasons[i] = error;
    }
    return false;
}

}  // namespace zv
