#include "remote/remote_step.h"

#include <optional>
#include <string>
#include <utility>

#include "remote/remote_listing.h"
#include "remote/remote_side.h"
#include "remote/side_names.h"
#include "remote/step_records.h"

namespace zv {

namespace {

// No one script of the sh form grows without bound, whatever the number
// of names: each batch is one command of its own, its names (quoted) well
// within what one command line may hold, for the find of a folder. The
// zorvcmp form takes all names in one command, on its input.
constexpr std::size_t kBatchNames = 10000;
constexpr std::size_t kBatchBytes = 1024 * 1024;

// The exit status of the zorvcmp form's command where the same zorvcmp is
// not installed there: the sh form follows.
constexpr int kNoSameZorvcmp = 65;

enum class StepKind { Stat, Delete };

// g: the check's records of the names $2... ("./NAME", none holding a
// newline) in the folder $1 ("" at the top), with one find for all of
// them where s would start one for each. The folder is entered as w enters
// it, in the command substitution, so that this shell stays at the top.
// find writes one line for each name that is there, in their order, the
// name itself last: each name takes the line that names it, and a name
// without one is not there.
constexpr const char* kGroupCheck = R"(g() (
  D=$1; shift
  x=$(
    if [ -n "$D" ]; then
      cd -P -- "./$D" 2>/dev/null && [ "$PWD" = "$B/$D" ] || exit 0
    fi
    find -P "$@" -maxdepth 0 -printf '%y %s %T@ %m %p\n' 2>/dev/null
  )
  IFS='
'
  for l in $x; do
    y=${l%% *}; l=${l#* }; z=${l%% *}; l=${l#* }; e=${l%% *}; l=${l#* }; l=${l#* }
    while [ $# -gt 0 ] && [ "$1" != "$l" ]; do printf '%s\000' -; shift; done
    [ $# -gt 0 ] || break
    shift
    n=${e#*.}; [ "$n" = "$e" ] && n=
    n=${n}000000000; r=${n#?????????}; n=${n%"$r"}
    printf '%s\000' "$y $z ${e%%.*}.$n"
  done
  for n do printf '%s\000' -; done
)
)";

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
           "s() ( t \"$1\"; printf '%s\\000' \"$S\" )\n" +
           kGroupCheck +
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

// The bare name of `rel` and the folder that holds it ("" at the top).
std::pair<std::string, std::string> FolderAndName(const std::string& rel) {
    const std::size_t slash = rel.rfind('/');
    if (slash == std::string::npos) return {std::string(), rel};
    return {rel.substr(0, slash), rel.substr(slash + 1)};
}

// The script of one batch of the sh form for `sh -s` there: the whole of
// it one group, read before any of it runs, so that nothing it starts can
// take the rest of the script from its input. Every name (and expected
// state) in it is one single-quoted word. A check takes the names of one
// folder that follow each other together.
std::string BatchScript(StepKind kind, const RemoteName& name, const RemoteNamesRequest& request,
                        const std::vector<std::string>& expected, std::size_t begin,
                        std::size_t end) {
    const bool del = kind == StepKind::Delete;
    std::string script = "{\nexec </dev/null\nset -f\nLC_ALL=C\nexport LC_ALL\n" +
                         EnterSideCommand(name.path) + "\n";
    script +=
        "find -P . -maxdepth 0 -printf '' 2>/dev/null || { echo 'find: no -printf' >&2; exit "
        "127; }\n";
    script += ShellFunctions(request.overwrite);
    std::string folder;
    bool grouped = false;
    for (std::size_t i = begin; i < end; ++i) {
        if (del) {
            script += "d " + QuoteForShell(request.names[i]) + " " +
                      QuoteForShell(expected.empty() ? std::string() : expected[i]) + "\n";
            continue;
        }
        // find writes a name as it is: one holding a newline goes alone.
        if (request.names[i].find('\n') != std::string::npos) {
            script += "\ns " + QuoteForShell(request.names[i]);
            grouped = false;
            continue;
        }
        auto [dir, bare] = FolderAndName(request.names[i]);
        if (!grouped || dir != folder) {
            script += "\ng " + QuoteForShell(dir);
            folder = dir;
            grouped = true;
        }
        script += " " + QuoteForShell("./" + bare);
    }
    return script + "\n}\n";
}

// The one command of the zorvcmp form, all names on its input; where the
// same zorvcmp is not there it ends with kNoSameZorvcmp, having read none.
std::string ZorvcmpStepCommand(StepKind kind, const RemoteName& name, bool overwrite) {
    const bool del = kind == StepKind::Delete;
    return EnterSideCommand(name.path) + "if " + SameZorvcmpTest() + "; then exec zorvcmp --step " +
           (del ? "delete" : "stat") + " --from0 " + (del && overwrite ? "-Y " : "") +
           "-- .; fi; exit " + std::to_string(kNoSameZorvcmp);
}

// The names (each followed by its expected state for a delete), NUL-ended.
std::string NamesInput(StepKind kind, const RemoteNamesRequest& request,
                       const std::vector<std::string>& expected) {
    std::string input;
    for (std::size_t i = 0; i < request.names.size(); ++i) {
        input += request.names[i];
        input += '\0';
        if (kind != StepKind::Delete) continue;
        if (!expected.empty()) input += expected[i];
        input += '\0';
    }
    return input;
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

// Whether a command's answer can be read: zorvcmp ends with 1 when a
// file stayed, and its records still tell. False with one message.
bool Answered(const RemoteName& name, const ChildResult& r, const char* task, std::string& error) {
    if (r.started && !r.cancelled && (r.exitStatus == 0 || r.exitStatus == 1)) return true;
    error = RemoteFailure(name, r, task);
    return false;
}

// Reads the records of names [begin, end) from an answer; false with one
// message when they are malformed.
template <typename Take>
bool TakeRecords(const RemoteName& name, const ChildResult& r, std::size_t begin, std::size_t end,
                 std::string& error, Take& take) {
    std::vector<std::string_view> records;
    if (SplitRecords(r.out, end - begin, records) && take(begin, records)) return true;
    error = "the answer of " + name.host + " is malformed: not one record for each of " +
            std::to_string(end - begin) + " names" +
            (r.err.empty() ? "" : " (" + SshWords(r.err) + ")");
    return false;
}

// Runs the names: all in one command where the same zorvcmp is installed
// there, else in batches of the sh form; `take` reads each answer's records
// (false: malformed). False with one message at the first that failed.
template <typename Take>
bool RunBatches(SshConnections& ssh, StepKind kind, const RemoteName& name,
                const RemoteNamesRequest& request, const std::vector<std::string>& expected,
                const CancelCheck& cancelled, std::string& error, Take take) {
    const char* task = kind == StepKind::Delete ? "delete files in" : "check the files of";
    const ChildResult whole = ssh.Run(name, ZorvcmpStepCommand(kind, name, request.overwrite),
                                      NamesInput(kind, request, expected), cancelled);
    if (whole.started && !whole.cancelled && whole.exitStatus != kNoSameZorvcmp)
        return Answered(name, whole, task, error) &&
               TakeRecords(name, whole, 0, request.names.size(), error, take);
    if (!whole.started || whole.cancelled) return Answered(name, whole, task, error);
    std::size_t begin = 0;
    while (begin < request.names.size()) {
        std::size_t end = begin;
        std::size_t bytes = 0;
        auto size = [&](std::size_t i) {
            return QuoteForShell(request.names[i]).size() + 8 +
                   (expected.empty() ? 0 : QuoteForShell(expected[i]).size());
        };
        while (end < request.names.size() && end - begin < kBatchNames &&
               (end == begin || bytes + size(end) < kBatchBytes))
            bytes += size(end++);
        const ChildResult r = ssh.Run(
            name, "sh -s", BatchScript(kind, name, request, expected, begin, end), cancelled);
        if (!Answered(name, r, task, error) || !TakeRecords(name, r, begin, end, error, take))
            return false;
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
