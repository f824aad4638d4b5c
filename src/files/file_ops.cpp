#include "files/file_ops.h"

#include <mutex>
#include <optional>

#include "core/app_state.h"
#include "core/platform/files.h"
#include "core/report.h"
#include "core/ui_host.h"
#include "files/command_file.h"
#include "files/row_checks.h"

namespace zv {

namespace {
constexpr const char* kModule = "zorvdisk";

bool Generating() {
    return App().GenerateCmdFile != 0;
}

bool SideShowsSnapshot(Side side) {
    return !App().S(side).SnapshotFile.empty();
}

void Refuse() {
    Host().Alarm(AlarmKind::Note);
    ++Tally().Refused;
}

// The row's own file and its name below the side's directory; false when
// the record is gone or holds no file.
bool RowPaths(Side side, RecordId record, std::string& ownPath, std::string& otherPath) {
    // A record of the other container would name a file of this side by
    // that side's offsets.
    if (Containers::SideOf(record) != side) return false;
    std::optional<ContainerRecord> r = Cnr().Get(record);
    if (!r || r->Entry.empty()) return false;
    const AppState& app = App();
    std::string rel(RelativeName(r->Entry, static_cast<std::size_t>(app.S(side).DirLen)));
    ownPath = app.S(side).Dir + rel;
    otherPath = app.S(Other(side)).Dir + rel;
    return true;
}

// Writes the step into the command file; a path the script could not carry
// safely is reported and left out.
bool WriteStep(CommandWord word, bool overwrite, const std::string& p1, Side s1,
               const std::string& p2 = {}, Side s2 = Side::Left) {
    if (CommandFile::WriteLine(word, p1, s1, p2, s2, overwrite)) return true;
    if (!CommandFile::IsOpen()) return false;
    std::string bad = CommandFile::CanWrite(p1) ? p2 : p1;
    ZV_REPORT(REPORT_WARNING, 0,
              "'" + bad + "' holds a line end; its command was not written to the command file");
    return false;
}

// An existing file (not a link) without its owner's write permission.
bool ReadOnlyNow(const std::string& path) {
    fs::PathInfo info;
    return fs::QueryPathInfo(path, info).ok() && (info.attributes & FILE_READONLY) != 0;
}

Outcome AccessDeniedOutcome(const std::string& target, ActionCode code, bool& overwrite) {
    AppState& app = App();
    if (app.OverwriteAllDenied) {
        overwrite = true;
        return OUTCOME_RETRY;
    }
    if (app.SkipAllDenied) return OUTCOME_SKIP;
    switch (Host().AccessDenied(target, code)) {
        case DID_ACCESS_CANCEL:
            return OUTCOME_ABORT;
        case DID_SKIP_ALL:
            app.SkipAllDenied = 1;
            return OUTCOME_SKIP;
        case DID_OVERWRITE_THIS:
            overwrite = true;
            return OUTCOME_RETRY;
        case DID_OVERWRITE_ALL:
            app.OverwriteAllDenied = 1;
            overwrite = true;
            return OUTCOME_RETRY;
        default:
            return OUTCOME_SKIP;
    }
}

// While generating, the answer for a file protected now: an overwrite answer
// sets `overwrite`; without one the step is written all the same, and the
// script refuses the file while it stays protected. False after Cancel (or
// once the run was cancelled): nothing is written.
bool AskWhileGenerating(const std::string& target, ActionCode code, bool& overwrite) {
    AppState& app = App();
    std::lock_guard lock(app.PromptMutex);
    if (app.CancelEvent.IsPosted()) return false;
    if (AccessDeniedOutcome(target, code, overwrite) != OUTCOME_ABORT) return true;
    app.CancelEvent.Post();
    return false;
}
}  // namespace

OperationTally& Tally() {
    static OperationTally tally;
    return tally;
}

void ResetTally() {
    Tally().Done = 0;
    Tally().NotDone = 0;
    Tally().Refused = 0;
}

bool ClearTargetAttributes(const std::string& path, uint32_t mask) {
    fs::PathInfo info;
    if (!fs::QueryPathInfo(path, info).ok()) return false;
    if ((info.attributes & mask) == 0) return false;
    fs::SetAttributes(path, info.attributes & ~mask);
    return true;
}

Outcome CreateMissingPath(const std::string& targetPath) {
    std::string text = "The path for " + targetPath +
                       " does not exist.  Do you want it to be created and the action tried again?";
    int answer = Host().MessageBox(text, kProgramTitle, MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == MBID_NO) return OUTCOME_SKIP;
    if (answer != MBID_YES) return OUTCOME_ABORT;

    std::string dir = targetPath.substr(0, targetPath.rfind('/'));
    std::string gathered;
    bool ownCreated = false;
    std::size_t pos = 0;
    // The first directory tried is the root; then each component in turn,
    // down to the file's own directory. An existing one answers access denied.
    while (pos <= dir.size()) {
        std::size_t next = dir.find('/', pos);
        if (next == std::string::npos) next = dir.size();
        gathered.append(dir, pos, next - pos);
        bool last = next >= dir.size();
        std::string attempt = gathered.empty() ? "/" : gathered;
        fs::Status st = fs::CreateDir(attempt);
        if (st.ok() && last) {
            ownCreated = true;
            break;
        }
        if (!st.ok() && st.rc != fs::ERROR_ACCESS_DENIED) {
            ZV_REPORT(REPORT_ERROR, st.rc, "Problem creating directory " + attempt);
        }
        if (last) break;
        gathered += '/';
        pos = next + 1;
    }
    if (!ownCreated && !fs::IsDirectory(dir + "/")) {
        ZV_REPORT(REPORT_ERROR, 0, "Problem creating directory " + dir);
    }
    return OUTCOME_RETRY;
}

bool PerformFileOperation(const OperationRequest& request, ActionCode code) {
    AppState& app = App();
    const bool generate = Generating();
    const bool isDelete = IsDeleteCode(code);
    const Side sourceSide = request.SourceIsLeft ? Side::Left : Side::Right;
    const Side targetSide = isDelete ? sourceSide : Other(sourceSide);
    bool overwrite = app.OverwriteAllDenied != 0;
    // A target that still refuses after an overwrite answer cleared what it
    // could is not retried again: it would be asked about, or retried
    // silently, without end.
    bool overwriteRetried = false;
    bool retriedAfterCreate = false;

    for (;;) {
        fs::Status failure;
        Outcome outcome = OUTCOME_SKIP;
        bool attemptedOverwrite = overwrite;
        // What an overwrite answer took away from the target, given back
        // when the step below fails: a file that was not replaced keeps its
        // protection.
        std::optional<uint32_t> clearedFrom;

        fs::PathInfo before;
        if (overwrite && (generate || fs::QueryPathInfo(request.TargetPath, before).ok()) &&
            ClearTargetAttributes(request.TargetPath,
                                  static_cast<uint32_t>(app.FileAttributesMask))) {
            if (!generate) clearedFrom = before.attributes;
        }
        // The script replaces or deletes a read-only file only with the
        // overwrite answer, which its step carries; a file protected now is
        // asked about as when acting.
        if (generate && !overwrite && ReadOnlyNow(request.TargetPath)) {
            if (!AskWhileGenerating(request.TargetPath, code, overwrite)) return false;
            if (overwrite) continue;
        }

        if (IsCopyCode(code) || IsMoveCode(code)) {
            CommandWord word = IsCopyCode(code) ? CommandWord::Copy : CommandWord::Move;
            if (generate) {
                if (!WriteStep(word, overwrite, request.SourcePath, sourceSide, request.TargetPath,
                               targetSide)) {
                    return false;
                }
            } else {
                failure = word == CommandWord::Copy
                              ? fs::CopyFile(request.SourcePath, request.TargetPath)
                              : fs::MoveFile(request.SourcePath, request.TargetPath);
            }
        } else if (isDelete) {
            if (generate) {
                if (!WriteStep(CommandWord::Delete, overwrite, request.TargetPath, targetSide)) {
                    return false;
                }
            } else {
                failure = fs::DeleteFile(request.TargetPath);
            }
        } else {
            return false;
        }

        if (failure.ok()) return true;
        if (clearedFrom) fs::SetAttributes(request.TargetPath, *clearedFrom);

        {
            std::lock_guard lock(app.PromptMutex);
            if (!app.CancelEvent.IsPosted()) {
                if (failure.rc == fs::ERROR_ACCESS_DENIED) {
                    if (attemptedOverwrite && overwriteRetried) {
                        outcome = OUTCOME_SKIP;
                    } else {
                        outcome = AccessDeniedOutcome(request.TargetPath, code, overwrite);
                        if (outcome == OUTCOME_RETRY) overwriteRetried = true;
                    }
                } else if (failure.rc == fs::ERROR_PATH_NOT_FOUND) {
                    // Another operation of the run may have created the
                    // directory while this one waited for the prompt.
                    std::string dir =
                        request.TargetPath.substr(0, request.TargetPath.rfind('/') + 1);
                    outcome = fs::IsDirectory(dir) && !retriedAfterCreate
                                  ? OUTCOME_RETRY
                                  : CreateMissingPath(request.TargetPath);
                    retriedAfterCreate = true;
                } else {
                    int answer = ReportDosError(
                        failure.rc, request.TargetPath,
                        MB_ABORTRETRYIGNORE | MB_WARNING | MB_DEFBUTTON3 | MB_MOVEABLE,
                        failure.hostErrno);
                    outcome = answer == MBID_ABORT   ? OUTCOME_ABORT
                              : answer == MBID_RETRY ? OUTCOME_RETRY
                                                     : OUTCOME_SKIP;
                }
            }
            // Posted before the prompt lock is let go, so that an operation
            // waiting for it sees the abort and asks nothing.
            if (outcome == OUTCOME_ABORT) app.CancelEvent.Post();
        }
        if (outcome == OUTCOME_RETRY) continue;
        return false;
    }
}

bool CopyEntry(Side side, RecordId record, ActionCode code) {
    if (SideShowsSnapshot(Side::Left) || SideShowsSnapshot(Side::Right)) {
        Refuse();
        return false;
    }
    OperationRequest request;
    if (!RowPaths(side, record, request.SourcePath, request.TargetPath)) return false;
    request.SourceIsLeft = side == Side::Left;
    if (!Generating()) App().S(Other(side)).Refresh = 1;
    if (!Generating() && !RowFilesAsCompared(record, request.SourcePath, request.TargetPath)) {
        ++Tally().NotDone;
        return false;
    }
    bool done = PerformFileOperation(request, code);
    ++(done ? Tally().Done : Tally().NotDone);
    return done;
}

void MoveEntry(Side side, RecordId record, ActionCode code) {
    if (SideShowsSnapshot(Side::Left) || SideShowsSnapshot(Side::Right)) {
        Refuse();
        return;
    }
    OperationRequest request;
    if (!RowPaths(side, record, request.SourcePath, request.TargetPath)) return;
    request.SourceIsLeft = side == Side::Left;
    if (!Generating()) {
        App().S(Side::Left).Refresh = 1;
        App().S(Side::Right).Refresh = 1;
    }
    if (App().MoveIsCopyDelete) {
        // A source whose copy did not happen is never deleted.
        if (CopyEntry(side, record, ACT_COPY_ONE) && !App().CancelEvent.IsPosted()) {
            DeleteEntry(side, record, ACT_DELETE_ONE);
        }
        return;
    }
    if (!Generating() && !RowFilesAsCompared(record, request.SourcePath, request.TargetPath)) {
        ++Tally().NotDone;
        return;
    }
    bool done = PerformFileOperation(request, code);
    ++(done ? Tally().Done : Tally().NotDone);
}

void DeleteEntry(Side side, RecordId record, ActionCode code) {
    if (SideShowsSnapshot(side)) {
        Refuse();
        return;
    }
    OperationRequest request;
    std::string unused;
    if (!RowPaths(side, record, request.TargetPath, unused)) return;
    request.SourceIsLeft = side == Side::Left;
    if (!Generating()) App().S(side).Refresh = 1;
    bool done = PerformFileOperation(request, code);
    ++(done ? Tally().Done : Tally().NotDone);
}

void FileOperationThread(ActionRequest request) {
    PostOnExit poster(request.DoneEvent);
    // No record would make the done mark below cover the whole container.
    if (!request.Container || request.Record == kNoRecord) return;
    Side side = *request.Container;
    if (App().CancelEvent.IsPosted()) {
        // Nothing is done, but the row handed out must not stay hatched as
        // if an operation still ran on it.
        if (!Generating()) Cnr().SetEmphasis(side, request.Record, CRA_INUSE, false);
        return;
    }
    if (IsCopyCode(request.Code)) {
        CopyEntry(side, request.Record, request.Code);
    } else if (IsMoveCode(request.Code)) {
        MoveEntry(side, request.Record, request.Code);
    } else if (IsDeleteCode(request.Code)) {
        DeleteEntry(side, request.Record, request.Code);
    }
    if (!Generating()) {
        // The done state replaces the in-use hatching of the running operation.
        Cnr().SetEmphasis(side, request.Record, CRA_INUSE, false);
        Cnr().SetEmphasis(side, request.Record, CRA_DISABLED, true);
    }
}

}  // namespace zv
