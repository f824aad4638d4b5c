#include "cli/zorvcmp_step.h"

#include <sys/stat.h>

#include <optional>
#include <vector>

#include "cli/zorvcmp_step_list.h"
#include "core/app_state.h"
#include "core/platform/files.h"
#include "core/report.h"
#include "core/scripted_ui_host.h"
#include "core/worker.h"
#include "files/file_ops.h"
#include "model/action_code.h"

namespace zv {

namespace {

enum class StepWord { Copy, Move, Delete, Rename };

std::optional<StepWord> WordOf(const std::string& word) {
    if (word == "copy") return StepWord::Copy;
    if (word == "move") return StepWord::Move;
    if (word == "delete") return StepWord::Delete;
    if (word == "rename") return StepWord::Rename;
    return std::nullopt;
}

// The file of the step and, for a copy or move, where it goes; for a
// delete, the copy that must be on the disk before the file goes (if any).
struct Operands {
    fs::SidePath file;
    fs::SidePath other;
};

// Nobody is there to answer: a missing target path is created, a protected
// file is replaced or deleted only with --overwrite, and every error goes
// on. What stops the step is told on standard error, once, in the words of
// acting directly.
class StepHost : public ScriptedUiHost {
public:
    StepHost(std::FILE* err, bool overwrite) : err_(err) {
        DefaultAccessAnswer = overwrite ? DID_OVERWRITE_ALL : DID_SKIP_THIS;
    }
    bool Told() const { return told_; }
    void Tell(const std::string& text) {
        std::fprintf(err_, "zorvcmp: %s\n", text.c_str());
        told_ = true;
    }

    bool PostReport(const std::string& text, int severity) override {
        Tell(text);
        return ScriptedUiHost::PostReport(text, severity);
    }
    int MessageBox(const std::string& text, const std::string& title, uint32_t style) override {
        // The one question (create the missing path?) is answered yes,
        // once: a path that could not be created is not tried for ever.
        if ((style & MB_ICONQUESTION) == 0) {
            Tell(text);
        } else if (questions_++ > 0) {
            QueueBoxAnswer(MBID_NO);
        }
        return ScriptedUiHost::MessageBox(text, title, style);
    }
    int AccessDenied(const std::string& path, int actionCode) override {
        int answer = ScriptedUiHost::AccessDenied(path, actionCode);
        if (answer == DID_SKIP_THIS) {
            const bool del = IsDeleteCode(static_cast<ActionCode>(actionCode));
            Tell(path +
                 " is 'access denied' because of having 'hidden', 'read-only', and/or 'system' "
                 "attributes: not " +
                 (del ? "deleted" : "replaced") + " (--overwrite " +
                 (del ? "deletes" : "replaces") + " it)");
        }
        return answer;
    }

private:
    std::FILE* err_;
    bool told_ = false;
    int questions_ = 0;
};

// While it lives, the step's host answers, and the system error texts are
// shown by it alone.
class StepScope {
public:
    StepScope(StepHost& host, std::FILE* err) : previous_(&Host()), err_(err) {
        SetHost(&host);
        if (sink_) SetDosMessageStream(sink_);
    }
    ~StepScope() {
        SetHost(previous_);
        SetDosMessageStream(err_);
        if (sink_) std::fclose(sink_);
    }
    StepScope(const StepScope&) = delete;
    StepScope& operator=(const StepScope&) = delete;

private:
    UiHost* previous_;
    std::FILE* err_;
    std::FILE* sink_ = std::fopen("/dev/null", "we");
};

int Usage(std::FILE* err, const std::string& text) {
    std::fprintf(err,
                 "zorvcmp: %s\n"
                 "usage: zorvcmp --step copy|move [-Y] [--] DIR NAME TODIR [TONAME]\n"
                 "       zorvcmp --step delete [-Y] [--] DIR NAME [TODIR [TONAME]]\n"
                 "       zorvcmp --step rename [--] DIR NAME DIR TONAME\n"
                 "       zorvcmp --step stat [--] DIR NAME...\n"
                 "       zorvcmp --step stat|delete --from0 [-Y] [--] DIR\n"
                 "Try 'zorvcmp --help' for more information.\n",
                 text.c_str());
    return kCmpTrouble;
}

// A directory operand as a side's directory: absolute, ending with '/'.
std::string DirOperand(const std::string& dir) {
    std::string out = dir.front() == '/' ? dir : fs::CurrentDir() + dir;
    if (out.back() != '/') out += '/';
    return out;
}

// A name must lead to a file below its directory.
bool NameBelow(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.back() == '/') return false;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = name.find('/', start);
        if (name.compare(start, slash == std::string::npos ? slash : slash - start, "..") == 0)
            return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

// Reads DIR NAME [TODIR [TONAME]]; a usage message and false when they do
// not fit the step.
bool ReadOperands(StepWord word, const std::vector<std::string>& args, Operands& out,
                  std::FILE* err) {
    const std::size_t least = word == StepWord::Delete ? 2 : 3;
    if (args.size() < least || args.size() > 4) {
        Usage(err,
              args.size() < least ? "--step: operands are missing" : "--step: too many operands");
        return false;
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i % 2 == 0 && args[i].empty()) {
            Usage(err, "--step: a directory operand is empty");
            return false;
        }
        if (i % 2 == 1 && !NameBelow(args[i])) {
            Usage(err, "--step: '" + args[i] + "' is not a name below its directory");
            return false;
        }
    }
    out.file = {DirOperand(args[0]), args[1]};
    if (args.size() > 2) out.other = {DirOperand(args[2]), args.size() > 3 ? args[3] : args[1]};
    // A rename stays beneath the one directory, under a name of its own.
    if (word == StepWord::Rename && (args.size() != 4 || out.file.base != out.other.base)) {
        Usage(err, "--step rename: give DIR NAME DIR TONAME, the same DIR twice");
        return false;
    }
    return true;
}

// The device of a file, or where it is not there yet, of the nearest
// directory above it that is; 0 when none can be examined.
dev_t DeviceOf(std::string path) {
    struct stat st;
    while (::lstat(path.c_str(), &st) != 0) {
        if (path.size() <= 1) return 0;
        path.erase(path.find_last_of('/', path.size() - 2) + 1);
    }
    return st.st_dev;
}

OperationRequest Request(const fs::SidePath& source, const fs::SidePath& target) {
    return OperationRequest{target.Full(), source.Full(), true};
}

OperationRequest RenameRequest(const fs::SidePath& source, const fs::SidePath& target) {
    OperationRequest r = Request(source, target);
    r.Rename = true;
    return r;
}

OperationRequest DeleteRequest(const fs::SidePath& file) {
    return OperationRequest{file.Full(), "", true};
}

// Within one file system a move is a rename; across file systems it is a
// copy put on the disk, and the source goes only once the copy is there.
// A bind mount tells apart only by refusing the rename.
bool Move(const FileOps& ops, const Operands& o) {
    bool across = DeviceOf(o.file.Full()) != DeviceOf(o.other.Full());
    if (!across) {
        fs::Status renamed = fs::MoveFile(o.file, o.other);
        if (renamed.ok()) return true;
        across = renamed.rc == fs::ERROR_NOT_SAME_DEVICE;
    }
    if (!across) return PerformFileOperation(ops, Request(o.file, o.other), ACT_MOVE_ONE);
    {
        MovePartScope part(MovePartScope::Copy);
        if (!PerformFileOperation(ops, Request(o.file, o.other), ACT_COPY_ONE)) return false;
    }
    MovePartScope part(MovePartScope::Delete);
    return PerformFileOperation(ops, DeleteRequest(o.file), ACT_DELETE_ONE);
}

// Whether a copy made by an earlier step is still of the file as it is
// now: copies keep the size and the last-write time, to the nanosecond
// where the copy's file system keeps them, else to its two seconds.
bool StillItsCopy(const fs::FileState& file, const fs::FileState& copy) {
    if (file.size != copy.size) return false;
    if (copy.modifiedNsec != 0)
        return file.modifiedSec == copy.modifiedSec && file.modifiedNsec == copy.modifiedNsec;
    const int64_t apart = file.modifiedSec - copy.modifiedSec;
    return apart > -2 && apart < 2;
}

// A delete that ends a move made of a copy and a delete: the copy goes on
// the disk first, and without a copy, or with a copy of another version
// (the file was written to after the copy step), the file stays.
bool Delete(const FileOps& ops, const Operands& o, StepHost& host) {
    if (!o.other.base.empty()) {
        fs::Status durable = fs::MakeDurable(o.other);
        if (!durable.ok()) {
            host.Tell(o.file.Full() + ": kept, because its copy " + o.other.Full() +
                      " is not on the disk - " + fs::ErrorMessage(durable.rc, durable.hostErrno));
            return false;
        }
        fs::FileState file;
        fs::FileState copy;
        if (fs::QueryFileState(o.file, file).ok() && fs::QueryFileState(o.other, copy).ok() &&
            !StillItsCopy(file, copy)) {
            host.Tell(o.file.Full() + ": kept, because it changed while it was copied: " +
                      o.other.Full() + " holds another version");
            return false;
        }
    }
    MovePartScope part(MovePartScope::Delete);
    return PerformFileOperation(ops, DeleteRequest(o.file), ACT_DELETE_ONE);
}

}  // namespace

std::vector<std::string> StepOptionValues() {
    return {"copy", "move", "delete", "rename", "stat"};
}

void ApplyStepOption(CmpRun& run, const std::string& word) {
    run.step = word;
}

int RunStep(const CmpRun& run, std::FILE* out, std::FILE* err) {
    const std::string& step = run.step.value_or("");
    const std::optional<StepWord> given = WordOf(step);
    if (!given && step != "stat")
        return Usage(err,
                     "--step " + step + ": the step must be copy, move, delete, rename or stat");
    if (!run.optionError.empty()) return Usage(err, run.optionError);
    if (run.actionCode != 0 || !run.commandFile.empty())
        return Usage(err, "--step takes no -K or -E");
    if (step == "stat" || run.from0) {
        if (step != "stat" && step != "delete")
            return Usage(err, "--step " + step + ": --from0 is for stat and delete");
        return RunStepList(run, step == "delete", stdin, out, err);
    }
    const StepWord word = *given;
    Operands operands;
    if (!ReadOperands(word, run.dirs, operands, err)) return kCmpTrouble;

    AppState& app = App();
    app.GenerateCmdFile = 0;
    app.DeleteToTrash = 0;
    app.OverwriteAllDenied = run.yes ? 1 : 0;
    app.S(Side::Left).SetDir(operands.file.base);
    app.S(Side::Right).SetDir(operands.other.base);
    StepHost host(err, run.yes);
    bool done = false;
    {
        StepScope scope(host, err);
        const FileOps ops = FileOpsFor(app, host);
        // On a worker, as when acting: an error that ends the work ends the
        // thread, and the step counts as not done.
        auto work = [&] {
            switch (word) {
                case StepWord::Copy:
                    done = PerformFileOperation(ops, Request(operands.file, operands.other),
                                                ACT_COPY_ONE);
                    break;
                case StepWord::Move:
                    done = Move(ops, operands);
                    break;
                case StepWord::Delete:
                    done = Delete(ops, operands, host);
                    break;
                case StepWord::Rename:
                    done = PerformFileOperation(ops, RenameRequest(operands.file, operands.other),
                                                ACT_MOVE_ONE);
                    break;
            }
        };
        if (StartWorker(work, "zorvcmp", __LINE__)) WaitForWorkers();
    }
    if (!done && !host.Told()) host.Tell(operands.file.Full() + ": not done");
    return done ? kCmpAllAlike : kCmpDifferent;
}

}  // namespace zv
