#include "files/scan_problems.h"

#include <cerrno>
#include <mutex>

#include "core/app_state.h"
#include "core/report.h"
#include "core/ui_host.h"

namespace zv {

namespace {
constexpr uint32_t kBoxStyle = MB_ABORTRETRYIGNORE | MB_WARNING | MB_DEFBUTTON3 | MB_MOVEABLE;

int Ask(const fs::Status& status, const std::string& text) {
    std::lock_guard prompt(App().PromptMutex);
    return ReportDosError(status.rc, text, kBoxStyle, status.hostErrno);
}
}  // namespace

int AskAboutUnlistable(const fs::Status& status, const std::string& dir) {
    return Ask(status, dir + "*");
}

bool DirectoryVanished(const fs::Status& status) {
    return status.rc == fs::ERROR_PATH_NOT_FOUND && status.hostErrno == ENOENT;
}

EntryOutcome SettleEntryProblem(fs::DirReader* reader, const std::string& dir,
                                fs::FoundEntry& entry) {
    // Entries of one batch are examined together, before any box about
    // them: what the user fixed for an earlier one may have mended this one.
    for (;;) {
        if (reader) {
            fs::Status again = reader->Examine(entry);
            if (again.ok()) return EntryOutcome::Keep;
            // Gone meanwhile, or no longer an entry this listing admits.
            if (again.rc == fs::ERROR_FILE_NOT_FOUND) return EntryOutcome::Skip;
        }
        int answer = Ask(entry.problem, dir + entry.name);
        if (answer == MBID_ABORT) return EntryOutcome::Abort;
        if (answer != MBID_RETRY) return EntryOutcome::Skip;
    }
}

}  // namespace zv
