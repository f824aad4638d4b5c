#include "engine/external_program.h"

#include <optional>

#include "core/remote_name.h"
#include "core/report.h"
#include "core/worker.h"
#include "engine/engine_state.h"
#include "files/spawn.h"

namespace zv {

namespace {
constexpr const char* kModule = "spawn";

// The row's file and its partner's.
std::vector<std::string> FilesOf(const Containers& containers, RecordId id,
                                 const ContainerRecord& r) {
    std::vector<std::string> args;
    // The blank half of a one-sided row names no file: an empty argument
    // would make the program look for a file called "".
    if (!r.Entry().empty()) args.emplace_back(r.Entry().Name.str());
    if (std::optional<RecordCopy> partner = containers.Get(containers.PartnerOf(id));
        partner && !partner->Entry().empty()) {
        args.emplace_back(partner->Entry().Name.str());
    }
    return args;
}

// The first of the names that lies on another machine ("host:path"), or
// null: the editor and the comparison program run here, and would take
// such a name for a local path.
const std::string* RemoteArgument(const std::vector<std::string>& names) {
    for (const std::string& n : names)
        if (ParseRemoteName(n)) return &n;
    return nullptr;
}
}  // namespace

void StartExternalProgram(Containers& containers, ExternalProgramRequest request) {
    Side side = request.Container;
    RecordId record = request.Record;
    // A record a refill removed before the thread ran names no file any more.
    std::optional<RecordCopy> r = containers.Get(record);
    if (!r) return;
    std::vector<std::string> files = FilesOf(containers, record, *r);
    if (const std::string* remote = RemoteArgument(files)) {
        ZV_REPORT(REPORT_WARNING, 0,
                  *remote + ": a file on another machine; " + request.Program +
                      " runs on this one and cannot open it");
        return;
    }
    std::vector<std::string> argv{request.Program};
    for (std::string& a : SplitWords(request.Options)) argv.push_back(std::move(a));
    for (std::string& a : files) argv.push_back(std::move(a));
    if (!containers.SetEmphasis(side, record, CRA_SELECTED, false) ||
        !containers.SetEmphasis(side, record, CRA_INUSE, true)) {
        // Removed by a refill just now: that is no failure, and the row the
        // user chose is no longer there to start a program on.
        if (!containers.IsLive(record)) return;
        ZV_REPORT(REPORT_ERROR, 0, "Problem marking the row in use");
    }

    RunAndWait(argv);
    // The record may have been freed by a refill while the program ran; a
    // later record never reuses its id, so a gone record is simply left alone.
    if (containers.IsLive(record)) containers.SetEmphasis(side, record, CRA_INUSE, false);
}

bool StartExternalProgramThread(ExternalProgramRequest request) {
    // The engine waits for its workers before its containers go.
    Containers& containers = Cnr();
    return StartWorker(
        [&containers, request = std::move(request)] { StartExternalProgram(containers, request); },
        kModule, __LINE__);
}

}  // namespace zv
