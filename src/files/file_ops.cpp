#include "files/file_ops.h"

#include <mutex>
#include <optional>

#include "core/app_state.h"
#include "core/platform/files.h"
#include "core/report.h"
#include "core/ui_host.h"
#include "files/command_file.h"
#include "files/left_alone.h"
#include "files/trash.h"

namespace zv {

namespace {
constexpr const char* kModule = "zorvdisk";

// Set while a move made of copy and delete runs its copy on this thread:
// that copy must be on the disk before the source goes.
thread_local bool t_copyForMove = false;
// Set while such a move deletes its source: the file lives on at its
// target, so the source goes for good rather than filling the Trash.
thread_local bool t_deleteForMove = false;
// The source's state as that copy read it: the delete takes the source only
// while it is still that.
thread_local std::optional<fs::FileState> t_copiedState;

// The move's delete met the protection of its source and an answer cleared
// it: that changed the source's change time, and nothing a copy holds.
void TakeOwnAttributeChange(const fs::SidePath& source) {
    fs::FileState now;
    if (t_copiedState && fs::QueryFileState(source, now).ok() && now.SameContents(*t_copiedState))
        t_copiedState = now;
}

// Failures that have no remedy a prompt could offer: the file is left as
// it is and named in the run's message.
bool LeftAsItIs(const fs::Status& failure, const std::string& name) {
    if (fs::ChangedWhileCopied(failure)) {
        NoteLeftAlone(LeftAlone::Changed, name);
        return true;
    }
    if (fs::NotRegularFile(failure)) {
        NoteLeftAlone(LeftAlone::NotRegular, name);
        return true;
    }
    return false;
}

// The directory holding a file of a side, as a path of that side.
fs::SidePath DirOf(const fs::SidePath& file) {
    std::size_t slash = file.rel.rfind('/');
    return fs::SidePath{file.base, slash == std::string::npos ? "" : file.rel.substr(0, slash)};
}

// A path that met a symbolic link is refused: the user is told which file
// and may retry (after putting the directory back) or go on without it.
Outcome LinkRefusedOutcome(const fs::Status& failure, const std::string& path) {
    int answer = ReportDosError(failure.rc, path + ": a link on its path is not followed",
                                MB_ABORTRETRYIGNORE | MB_WARNING | MB_DEFBUTTON3 | MB_MOVEABLE,
                                failure.hostErrno);
    return answer == MBID_ABORT   ? OUTCOME_ABORT
           : answer == MBID_RETRY ? OUTCOME_RETRY
                                  : OUTCOME_SKIP;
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
bool ReadOnlyNow(const fs::SidePath& path) {
    fs::PathInfo info;
    return fs::QueryPathInfo(path, info).ok() && (info.attributes & FILE_READONLY) != 0;
}

// ask: show the dialog whatever the sticky answers say (the user's own
// overwrite answer for this file was refused again).
Outcome AccessDeniedOutcome(const FileOps& ops, const std::string& target, ActionCode code,
                            bool& overwrite, bool ask = false) {
    const FileOpRun& run = ops.run;
    if (!ask && run.overwriteAllDenied) {
        overwrite = true;
        return OUTCOME_RETRY;
    }
    if (!ask && run.skipAllDenied) return OUTCOME_SKIP;
    switch (ops.host.AccessDenied(target, code)) {
        case DID_ACCESS_CANCEL:
            return OUTCOME_ABORT;
        case DID_SKIP_ALL:
            run.skipAllDenied = 1;
            return OUTCOME_SKIP;
        case DID_OVERWRITE_THIS:
            overwrite = true;
            return OUTCOME_RETRY;
        case DID_OVERWRITE_ALL:
            run.overwriteAllDenied = 1;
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
bool AskWhileGenerating(const FileOps& ops, const std::string& target, ActionCode code,
                        bool& overwrite) {
    std::lock_guard lock(ops.run.promptMutex);
    if (ops.run.cancel.IsPosted()) return false;
    if (AccessDeniedOutcome(ops, target, code, overwrite) != OUTCOME_ABORT) return true;
    ops.run.cancel.Post();
    return false;
}
}  // namespace

MovePartScope::MovePartScope(Part part) : part_(part) {
    (part_ == Copy ? t_copyForMove : t_deleteForMove) = true;
    if (part_ == Copy) t_copiedState.reset();
}

MovePartScope::~MovePartScope() {
    (part_ == Copy ? t_copyForMove : t_deleteForMove) = false;
    if (part_ == Delete) t_copiedState.reset();
}

FileOps FileOpsFor(AppState& app, UiHost& host) {
    FileOpOptions options;
    options.generate = app.GenerateCmdFile != 0;
    options.deleteToTrash = app.DeleteToTrash != 0;
    options.attributesMask = static_cast<uint32_t>(app.FileAttributesMask);
    for (Side side : kSides) options.dirs[side] = app.S(side).DirText();
    FileOpRun run{app.OverwriteAllDenied, app.SkipAllDenied, app.PermanentDeleteAll,
                  app.PermanentSkipAll,   app.CreatePathAll, app.SkipPathAll,
                  app.PromptMutex,        app.CancelEvent};
    return FileOps{std::move(options), run, host};
}

fs::SidePath OnSide(const FileOpOptions& options, Side side, const std::string& full) {
    const std::string& base = options.dirs[side];
    if (!base.empty() && full.compare(0, base.size(), base) == 0)
        return fs::SidePath{base, full.substr(base.size())};
    // Not below the side (no caller does this): below the root, with the
    // same refusal of links everywhere.
    std::size_t start = full.find_first_not_of('/');
    return fs::SidePath{"/", start == std::string::npos ? "" : full.substr(start)};
}

bool ClearTargetAttributes(const fs::SidePath& path, uint32_t mask) {
    fs::PathInfo info;
    if (!fs::QueryPathInfo(path, info).ok()) return false;
    if ((info.attributes & mask) == 0) return false;
    fs::SetAttributes(path, info.attributes & ~mask);
    return true;
}

namespace {
// Asks whether the missing folders of a target are to be created, unless
// a "for all" answer of this run already said.
Outcome MissingPathAnswer(const FileOps& ops, const std::string& targetPath) {
    const FileOpRun& run = ops.run;
    if (run.createPathAll) return OUTCOME_RETRY;
    if (run.skipPathAll) return OUTCOME_SKIP;
    std::string text = "The path for " + targetPath +
                       " does not exist.  Do you want it to be created and the action tried again?";
    switch (ops.host.MessageBox(text, kProgramTitle, MB_YESNOALLCANCEL | MB_ICONQUESTION)) {
        case MBID_YESALL:
            run.createPathAll = 1;
            return OUTCOME_RETRY;
        case MBID_YES:
            return OUTCOME_RETRY;
        case MBID_NOALL:
            run.skipPathAll = 1;
            return OUTCOME_SKIP;
        case MBID_NO:
            return OUTCOME_SKIP;
        default:
            return OUTCOME_ABORT;
    }
}
}  // namespace

Outcome MissingPathAnswered(const FileOps& ops, const std::string& targetPath) {
    std::lock_guard lock(ops.run.promptMutex);
    if (ops.run.cancel.IsPosted()) return OUTCOME_ABORT;
    const Outcome answer = MissingPathAnswer(ops, targetPath);
    if (answer == OUTCOME_ABORT) ops.run.cancel.Post();
    return answer;
}

void NoteCopiedSourceState(const fs::FileState& state) {
    t_copiedState = state;
}

bool OverwriteProtectedTarget(const FileOps& ops, const std::string& target, ActionCode code) {
    std::lock_guard lock(ops.run.promptMutex);
    if (ops.run.cancel.IsPosted()) return false;
    bool overwrite = false;
    if (AccessDeniedOutcome(ops, target, code, overwrite) == OUTCOME_ABORT) {
        ops.run.cancel.Post();
        return false;
    }
    return overwrite;
}

Outcome CreateMissingPath(const FileOps& ops, const fs::SidePath& target) {
    const std::string targetPath = target.Full();
    if (Outcome answer = MissingPathAnswer(ops, targetPath); answer != OUTCOME_RETRY) return answer;

    // The first directory tried is the root; then each component in turn,
    // down to the file's own directory. An existing one answers access
    // denied. Those of the side's directory are created as the user named
    // them; those below it only beneath it, never through a link.
    std::string dir = targetPath.substr(0, targetPath.rfind('/'));
    const std::size_t baseLen = target.base.size();
    std::string gathered;
    bool ownCreated = false;
    bool linkMet = false;
    std::size_t pos = 0;
    while (pos <= dir.size()) {
        std::size_t next = dir.find('/', pos);
        if (next == std::string::npos) next = dir.size();
        gathered.append(dir, pos, next - pos);
        bool last = next >= dir.size();
        std::string attempt = gathered.empty() ? "/" : gathered;
        fs::Status st = attempt.size() < baseLen
                            ? fs::CreateDir(attempt)
                            : fs::CreateDir(fs::SidePath{target.base, attempt.substr(baseLen)});
        if (st.ok() && last) {
            ownCreated = true;
            break;
        }
        if (fs::MetLink(st)) {
            // The retry meets the link again and reports it.
            linkMet = true;
            break;
        }
        if (!st.ok() && st.rc != fs::ERROR_ACCESS_DENIED) {
            ZV_REPORT(REPORT_ERROR, st.rc, "Problem creating directory " + attempt);
        }
        if (last) break;
        gathered += '/';
        pos = next + 1;
    }
    if (!ownCreated && !linkMet && !fs::IsDirectoryBeneath(DirOf(target))) {
        ZV_REPORT(REPORT_ERROR, 0, "Problem creating directory " + dir);
    }
    return OUTCOME_RETRY;
}

namespace {

// What the attempts of one operation so far have led to.
struct Attempts {
    bool overwrite = false;           // clear the target's attributes first
    bool overwriteRetried = false;    // a retry after an overwrite answer was made
    bool userOverwrote = false;       // the dialog's own overwrite answer, for this file
    int askedAgain = 0;               // dialogs shown again after such an answer failed
    bool retriedAfterCreate = false;  // the missing path was created (or found) once
    bool permanent = false;           // no trash takes the file; the user agreed to delete it
};

// How often the dialog comes back for one file whose overwrite keeps being
// refused. A person stops by answering Skip; a host that answers every
// dialog the same way (zorvcmp -Y) would otherwise retry for ever.
constexpr int kAskAgainMax = 3;

Outcome ResolveAccessDenied(const FileOps& ops, const std::string& target, ActionCode code,
                            bool attemptedOverwrite, Attempts& at) {
    // The user's own answer was refused again: the user decides again.
    // Only a retry forced by a sticky answer ends here, as Skip.
    if (attemptedOverwrite && at.userOverwrote) {
        if (++at.askedAgain > kAskAgainMax) return OUTCOME_SKIP;
        return AccessDeniedOutcome(ops, target, code, at.overwrite, true);
    }
    if (attemptedOverwrite && at.overwriteRetried) return OUTCOME_SKIP;
    bool sticky = ops.run.overwriteAllDenied != 0 || ops.run.skipAllDenied != 0;
    Outcome outcome = AccessDeniedOutcome(ops, target, code, at.overwrite, false);
    if (outcome == OUTCOME_RETRY) {
        at.overwriteRetried = true;
        at.userOverwrote = !sticky;
    }
    return outcome;
}

// Decides, under PromptMutex, what a failed attempt leads to.
Outcome ResolveFailure(const FileOps& ops, const fs::Status& failure,
                       const OperationRequest& request, const fs::SidePath& source,
                       const fs::SidePath& target, ActionCode code, bool attemptedOverwrite,
                       Attempts& at) {
    if (fs::MetLink(failure)) {
        bool inSource = !request.SourcePath.empty() && fs::MetLink(fs::CheckBeneath(source));
        return LinkRefusedOutcome(failure, inSource ? request.SourcePath : request.TargetPath);
    }
    if (failure.rc == fs::ERROR_ACCESS_DENIED) {
        return ResolveAccessDenied(ops, request.TargetPath, code, attemptedOverwrite, at);
    }
    if (failure.rc == fs::ERROR_PATH_NOT_FOUND) {
        // Another operation of the run may have created the directory
        // while this one waited for the prompt.
        bool again = fs::IsDirectoryBeneath(DirOf(target)) && !at.retriedAfterCreate;
        at.retriedAfterCreate = true;
        return again ? OUTCOME_RETRY : CreateMissingPath(ops, target);
    }
    int answer = ReportDosError(failure.rc, request.TargetPath,
                                MB_ABORTRETRYIGNORE | MB_WARNING | MB_DEFBUTTON3 | MB_MOVEABLE,
                                failure.hostErrno);
    return answer == MBID_ABORT   ? OUTCOME_ABORT
           : answer == MBID_RETRY ? OUTCOME_RETRY
                                  : OUTCOME_SKIP;
}

// Asked under PromptMutex before a file no trash can take is deleted for
// good; true when the user agreed (now, or for all files of the run).
bool AgreedToDeleteForGood(const FileOps& ops, const std::string& path) {
    const FileOpRun& run = ops.run;
    std::lock_guard lock(run.promptMutex);
    if (run.cancel.IsPosted()) return false;
    if (run.permanentDeleteAll) return true;
    if (run.permanentSkipAll) return false;
    const std::string text = path +
                             " cannot be moved to the Trash: no trash on its file system can take "
                             "it.  Do you want to delete it permanently?";
    const int answer = ops.host.MessageBox(text, kProgramTitle,
                                           MB_YESNOALL | MB_WARNING | MB_DEFBUTTON3 | MB_MOVEABLE);
    if (answer == MBID_YESALL) run.permanentDeleteAll = 1;
    if (answer == MBID_NOALL) run.permanentSkipAll = 1;
    return answer == MBID_YES || answer == MBID_YESALL;
}

// The delete itself: into a trash while the option asks for it, else (and
// for a file no trash can take, once the user agreed) for good. `declined`
// tells that the user kept the file.
fs::Status DeleteStep(const FileOps& ops, const fs::SidePath& target, const std::string& shown,
                      const std::optional<uint32_t>& clearedFrom, Attempts& at, bool& declined) {
    if (t_deleteForMove && t_copiedState) return fs::DeleteCopiedSource(target, *t_copiedState);
    if (!ops.options.deleteToTrash || t_deleteForMove || at.permanent)
        return fs::DeleteFile(target);
    TrashResult trashed = TrashSideFile(target);
    if (trashed.status.ok()) {
        // The protection the user lifted for the delete comes back with
        // the file when it is restored.
        if (clearedFrom) {
            const std::size_t slash = trashed.trashedAs.rfind('/');
            fs::SetAttributes(fs::SidePath{trashed.trashedAs.substr(0, slash + 1),
                                           trashed.trashedAs.substr(slash + 1)},
                              *clearedFrom);
        }
        return trashed.status;
    }
    if (!trashed.noTrash) return trashed.status;
    if (!AgreedToDeleteForGood(ops, shown)) {
        declined = true;
        return trashed.status;
    }
    at.permanent = true;
    return fs::DeleteFile(target);
}

}  // namespace

bool PerformFileOperation(const FileOps& ops, const OperationRequest& request, ActionCode code) {
    const bool generate = ops.options.generate;
    const bool isDelete = IsDeleteCode(code);
    const Side sourceSide = request.SourceIsLeft ? Side::Left : Side::Right;
    const Side targetSide = isDelete || request.Rename ? sourceSide : Other(sourceSide);
    const fs::SidePath source = OnSide(ops.options, sourceSide, request.SourcePath);
    const fs::SidePath target = OnSide(ops.options, targetSide, request.TargetPath);
    Attempts at;
    at.overwrite = ops.run.overwriteAllDenied != 0;

    // What the caller saw holds for the first try only, and not once an
    // overwrite answer has changed the target.
    const fs::CopyEnds* seen = request.Seen && !at.overwrite ? &*request.Seen : nullptr;
    for (;; seen = nullptr) {
        fs::Status failure;
        bool declined = false;  // the user kept a file no trash can take
        Outcome outcome = OUTCOME_SKIP;
        bool attemptedOverwrite = at.overwrite;
        // What an overwrite answer took away from the target, given back
        // when the step below fails: a file that was not replaced keeps its
        // protection.
        std::optional<uint32_t> clearedFrom;

        // Only when acting: a command file being written changes nothing on
        // the disk, and its step carries the overwrite answer instead.
        fs::PathInfo before;
        if (!generate && at.overwrite && !request.Rename &&
            fs::QueryPathInfo(target, before).ok() &&
            ClearTargetAttributes(target, ops.options.attributesMask)) {
            clearedFrom = before.attributes;
            if (isDelete && t_deleteForMove) TakeOwnAttributeChange(target);
        }
        // The script replaces or deletes a read-only file only with the
        // overwrite answer, which its step carries; a file protected now is
        // asked about as when acting.
        if (generate && !at.overwrite && !request.Rename && ReadOnlyNow(target)) {
            if (!AskWhileGenerating(ops, request.TargetPath, code, at.overwrite)) return false;
            if (at.overwrite) continue;
        }

        if (IsCopyCode(code) || IsMoveCode(code)) {
            CommandWord word = request.Rename     ? CommandWord::Rename
                               : IsCopyCode(code) ? CommandWord::Copy
                                                  : CommandWord::Move;
            if (generate) {
                if (!WriteStep(word, at.overwrite, request.SourcePath, sourceSide,
                               request.TargetPath, targetSide)) {
                    return false;
                }
            } else if (word == CommandWord::Rename) {
                failure = fs::RenameFile(source, target);
            } else if (word == CommandWord::Copy && t_copyForMove) {
                fs::FileState copied;
                failure = fs::CopyFile(source, target, true, &copied, seen);
                if (failure.ok()) t_copiedState = copied;
            } else {
                failure = word == CommandWord::Copy
                              ? fs::CopyFile(source, target, false, nullptr, seen)
                              : fs::MoveFile(source, target);
            }
        } else if (isDelete) {
            if (generate) {
                if (!WriteStep(CommandWord::Delete, at.overwrite, request.TargetPath, targetSide)) {
                    return false;
                }
            } else {
                failure = DeleteStep(ops, target, request.TargetPath, clearedFrom, at, declined);
            }
        } else {
            return false;
        }

        if (failure.ok()) return true;
        if (clearedFrom) fs::SetAttributes(target, *clearedFrom);
        if (declined) return false;
        if (LeftAsItIs(failure, isDelete ? target.rel : source.rel)) return false;

        {
            std::lock_guard lock(ops.run.promptMutex);
            if (!ops.run.cancel.IsPosted()) {
                outcome = ResolveFailure(ops, failure, request, source, target, code,
                                         attemptedOverwrite, at);
            }
            // Posted before the prompt lock is let go, so that an operation
            // waiting for it sees the abort and asks nothing.
            if (outcome == OUTCOME_ABORT) ops.run.cancel.Post();
        }
        if (outcome == OUTCOME_RETRY) {
            // The user may have put a directory back or made one.
            fs::RecheckKeptDirs();
            continue;
        }
        return false;
    }
}

}  // namespace zv
