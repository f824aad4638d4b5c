#include "files/spawn.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "core/platform/error_codes.h"
#include "core/report.h"
#include "core/ui_host.h"
#include "core/worker.h"

extern char** environ;

namespace zv {

namespace {
constexpr const char* kModule = "spawn";

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// 0 on success, else the errno of the failed start.
int Spawn(const std::vector<std::string>& argv, pid_t& pid) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
}

void WaitForChild(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}
}  // namespace

std::vector<std::string> SplitWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (IsBlank(c)) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == '\'') {
            for (++i; i < text.size() && text[i] != '\''; ++i) word += text[i];
        } else if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                // Inside double quotes a backslash escapes only these.
                if (text[i] == '\\' && i + 1 < text.size() &&
                    (text[i + 1] == '"' || text[i + 1] == '\\' || text[i + 1] == '$' ||
                     text[i + 1] == '`')) {
                    ++i;
                }
                word += text[i];
            }
        } else if (c == '\\' && i + 1 < text.size()) {
            word += text[++i];
        } else {
            word += c;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

namespace {
std::vector<std::string> ArgumentsFor(const std::string& options, const ContainerRecord& r) {
    std::vector<std::string> args = SplitWords(options);
    args.emplace_back(r.Entry.Name.view());
    if (std::optional<ContainerRecord> partner = Cnr().Get(r.Partner);
        partner && !partner->Entry.empty()) {
        args.emplace_back(partner->Entry.Name.view());
    }
    return args;
}
}  // namespace

std::vector<std::string> ExternalProgramArguments(const ExternalProgramRequest& request) {
    std::optional<ContainerRecord> r = Cnr().Get(request.Record);
    if (!r) return SplitWords(request.Options);
    return ArgumentsFor(request.Options, *r);
}

void StartExternalProgram(ExternalProgramRequest request) {
    Side side = request.Container;
    RecordId record = request.Record;
    // A record a refill removed before the thread ran names no file any more.
    std::optional<ContainerRecord> r = Cnr().Get(record);
    if (!r) return;
    std::vector<std::string> argv{request.Program};
    for (std::string& a : ArgumentsFor(request.Options, *r)) argv.push_back(std::move(a));
    if (!Cnr().SetEmphasis(side, record, CRA_SELECTED, false) ||
        !Cnr().SetEmphasis(side, record, CRA_INUSE, true)) {
        // Removed by a refill just now: that is no failure, and the row the
        // user chose is no longer there to start a program on.
        if (!Cnr().IsLive(record)) return;
        ZV_REPORT(REPORT_ERROR, 0, "Problem marking the row in use");
    }

    for (;;) {
        pid_t pid = 0;
        int err = Spawn(argv, pid);
        if (err == 0) {
            WaitForChild(pid);
            break;
        }
        int answer = ReportDosError(fs::CodeFromErrno(err), "Problem starting " + request.Program,
                                    MB_RETRYCANCEL | MB_WARNING, err);
        if (answer != MBID_RETRY) break;
    }
    // The record may have been freed by a refill while the program ran; a
    // later record never reuses its id, so a gone record is simply left alone.
    if (Cnr().IsLive(record)) Cnr().SetEmphasis(side, record, CRA_INUSE, false);
}

bool StartExternalProgramThread(ExternalProgramRequest request) {
    return StartWorker([request = std::move(request)] { StartExternalProgram(request); }, kModule,
                       __LINE__);
}

}  // namespace zv
