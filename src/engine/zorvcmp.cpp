/*
 * Runs a directory comparison from the command line and turns it into a tab-separated listing and
 * an exit status. The option table drives the parser string, the help text and the handlers, which
 * write either to the program state or to the run's own settings. After the arguments are resolved
 * into the two sides, the pipeline fills the container on worker threads; only when these have
 * ended do the after-fill steps run and the rows get printed. A report or box during the run
 * outweighs the comparison result.
 */
#include "engine/zorvcmp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/app_state.h"
#include "core/format.h"
#include "core/options.h"
#include "core/platform/locale.h"
#include "core/report.h"
#include "core/scripted_ui_host.h"
#include "core/startup.h"
#include "core/worker.h"
#include "engine/category.h"
#include "engine/container.h"
#include "engine/pipeline.h"
#include "engine/zorvcmp_actions.h"

namespace zv {

namespace {

// Each filter option overwrites the one before it, so with -A -D the rows that differ are shown.
void SetFilter(int32_t mode) {
    App().FilterMode = mode;
}

// Builds the parser's option string from the table, adding each letter in both cases. F, which
// takes an argument, gives "F:f:", A gives "Aa", and 1 gives just "1" because it has no lower
// case.
std::string OptionString() {
    std::string s;
    for (const CmpOption& o : CmpOptions()) {
        const char* colon = o.argument ? ":" : "";
        s += o.letter;
        s += colon;
        char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(o.letter)));
        if (lower != o.letter) {
            s += lower;
            s += colon;
        }
    }
    return s;
}

// Folds to upper case to match the table, whose letters must therefore be capitals or digits.
// Returns null for a letter that is not in the table.
const CmpOption* FindOption(char letter) {
    char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    for (const CmpOption& o : CmpOptions()) {
        if (o.letter == upper) return &o;
    }
    return nullptr;
}

// Options without an argument are gathered into one bracket and the others get a bracket each,
// both in table order, so a new table entry shows up here without further work.
void Usage(std::FILE* err) {
    std::string letters;
    std::string withArgs;
    for (const CmpOption& o : CmpOptions()) {
        if (o.argument) {
            withArgs += std::string(" [-") + o.letter + " " + o.argument + "]";
        } else {
            letters += o.letter;
        }
    }
    std::fprintf(err, "usage: zorvcmp [-%s]%s LEFT [RIGHT]\n", letters.c_str(), withArgs.c_str());
    for (const CmpOption& o : CmpOptions()) {
        std::string head = std::string("-") + o.letter;
        if (o.argument) head += std::string(" ") + o.argument;
        std::fprintf(err, "  %-10s %s\n", head.c_str(), o.help);
    }
    std::fprintf(err,
                 "LEFT and RIGHT are directories or snapshot files. RIGHT is required unless -1 "
                 "is given.\nExit status: 0 all shown rows alike, 1 a shown row differs, 2 usage "
                 "error or an error was reported.\n");
}

// The result is always false, so that a caller can report and fail in one return statement.
bool Refuse(std::FILE* err, const std::string& arg, int errnum) {
    std::fprintf(err, "zorvcmp: %s: %s\n", arg.c_str(), std::strerror(errnum));
    return false;
}

// Whether the file (a snapshot) or directory can be read: a side that cannot
// be is refused, never compared as if it were empty or as another directory.
bool Readable(const std::string& path, bool directory, int& errnum) {
    // O_NONBLOCK keeps the open from hanging if the path has become a FIFO since it was examined,
    // and O_DIRECTORY makes it fail if a directory has been replaced by something else.
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (directory ? O_DIRECTORY : 0);
    int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        // Taken at once, before a later call can overwrite errno.
        errnum = errno;
        return false;
    }
    ::close(fd);
    return true;
}

// A side's argument: an existing regular file stands in as a snapshot;
// anything else must be a directory that can be entered and read. A
// trailing file mask ("dir/*.*") is dropped when the argument as given names
// nothing, as the desktop program does with its directory arguments.
bool ResolveSide(Side side, const std::string& arg, std::FILE* err) {
    std::string path = DirArgumentPath(arg);
    // An argument that comes down to an empty path is examined as the current directory.
    if (path.empty()) path = ".";
    struct stat st {};
    // stat follows symbolic links, so a link is judged by what it points to.
    if (::stat(path.c_str(), &st) != 0) return Refuse(err, arg, errno);
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        std::fprintf(err, "zorvcmp: %s: not a directory or snapshot file\n", arg.c_str());
        return false;
    }
    int errnum = 0;
    if (!Readable(path, S_ISDIR(st.st_mode), errnum)) return Refuse(err, arg, errnum);
    // The fields of s are filled only after the last check of either branch, so a refused argument
    // leaves them as they were.
    SideState& s = App().S(side);
    if (S_ISDIR(st.st_mode)) {
        std::string dir;
        fs::Status entered = EnterDirArgument(arg, dir);
        // A failure that carries no system error number is reported as access denied, since
        // strerror(0) would describe a success.
        if (!entered.ok()) return Refuse(err, arg, entered.hostErrno ? entered.hostErrno : EACCES);
        s.SetDir(dir);
        s.DirSaved = dir;
        // An empty snapshot name marks the side as showing a real directory.
        s.SnapshotFile.clear();
        return true;
    }
    // The resolved path is absolute, so the search for the last slash below cannot fail. realpath
    // allocates the result, which is freed once it has been copied.
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return Refuse(err, arg, errno);
    std::string full = real;
    std::free(real);
    // A snapshot that cannot be read falls back to the directory it lies in.
    std::string dir = full.substr(0, full.rfind('/') + 1);
    s.DirSaved = dir;
    s.SnapshotFile = full;
    s.Dir = full;
    // Dir holds the whole file name, but DirLen counts only its directory part with the slash:
    // "/data/old.zvl" gives "/data/" and 6.
    s.DirLen = static_cast<int32_t>(dir.size());
    return true;
}

// Names go out byte for byte, except that the characters that would break
// the line into wrong fields are escaped (and the escape itself).
void AppendName(std::string& out, std::string_view name) {
    // Most names need no escaping and are appended in one piece.
    auto special = [](char c) { return c == '\t' || c == '\n' || c == '\r' || c == '\\'; };
    if (std::none_of(name.begin(), name.end(), special)) {
        out += name;
        return;
    }
    for (char c : name) {
        switch (c) {
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                out += c;
        }
    }
}

// Appends four fields, each led by a tab. A missing entry gives four empty fields, so that the
// other side's columns stay in place.
void AppendWide(std::string& out, const ContainerRecord& r) {
    if (r.Entry.empty()) {
        out += "\t\t\t\t";
        return;
    }
    CTime shown = r.Entry.Time;
    // The stored seconds count in steps of two, as DOS file times do, so 29 is shown as 58. The
    // doubling is done on a copy and leaves the record alone.
    shown.seconds = static_cast<uint8_t>(shown.seconds * 2);
    out += '\t';
    out += FormatThousands(r.Entry.Size);
    out += '\t';
    out += FormatDate(r.Entry.Date);
    out += '\t';
    out += FormatTime(shown);
    out += '\t';
    out += FormatThousands(r.Entry.EaSize);
}

// The array is indexed by Category value, so the six categories must have values from 0 to 5. The
// order of the words printed comes from the list in the loop, not from those values.
std::string TotalsLine(const std::array<uint64_t, 6>& perCategory) {
    const AppState& a = App();
    std::string line = "# left " + std::to_string(a.S(Side::Left).FileCount.load()) + " files " +
                       std::to_string(a.S(Side::Left).TotalBytes.load()) + " bytes, right " +
                       std::to_string(a.S(Side::Right).FileCount.load()) + " files " +
                       std::to_string(a.S(Side::Right).TotalBytes.load()) + " bytes;";
    for (Category c :
         {CAT_NEWER, CAT_OLDER, CAT_SIZE_DIFFERS, CAT_ATTRIB_DIFFERS, CAT_ALIKE, CAT_UNIQUE}) {
        line += std::string(" ") + CategoryWord(c) + " " + std::to_string(perCategory[c]);
    }
    return line;
}

}  // namespace

// The table is built on the first call and then shared by all callers. The reference is not const,
// so a change made through it affects parsing and help alike.
std::vector<CmpOption>& CmpOptions() {
    static std::vector<CmpOption> table = {
        {'1', nullptr, "one directory: LEFT only, every file unique",
         [](CmpRun&, const std::string&) {
             // This also resets the filter, so -A -1 shows all rows while -1 -A shows the alike
             // ones.
             App().SingleDirMode = 1;
             SetFilter(kFilterAll);
         }},
        {'A', nullptr, "show alike rows only",
         [](CmpRun&, const std::string&) { SetFilter(kFilterAlike); }},
        {'D', nullptr, "show rows that differ (unique ones too)",
         [](CmpRun&, const std::string&) { SetFilter(kFilterDifferent); }},
        {'L', nullptr, "show all rows (the default)",
         [](CmpRun&, const std::string&) { SetFilter(kFilterAll); }},
        {'M', nullptr, "show modified rows: newer, older, other size",
         [](CmpRun&, const std::string&) { SetFilter(kFilterModified); }},
        {'U', nullptr, "show rows present on one side only",
         [](CmpRun&, const std::string&) { SetFilter(kFilterUnique); }},
        {'R', nullptr, "include subdirectories",
         [](CmpRun&, const std::string&) { App().IncludeSubdirs = 1; }},
        {'O', nullptr, "include hidden and system entries",
         [](CmpRun&, const std::string&) {
             App().FileAttributesMask |= FILE_HIDDEN | FILE_SYSTEM;
         }},
        {'F', "FILE", "show only the names of this include list",
         [](CmpRun& run, const std::string& arg) { run.includeList = arg; }},
        {'I', "MASKS", "include masks, comma separated (default *.*)",
         [](CmpRun&, const std::string& arg) { App().IncludeFilter = arg; }},
        {'X', "MASKS", "exclude masks, comma separated (default none)",
         [](CmpRun&, const std::string& arg) { App().ExcludeFilter = arg; }},
        {'W', nullptr, "wide: sizes, dates, times and EA sizes of both sides",
         [](CmpRun& run, const std::string&) { run.wide = true; }},
        {'T', nullptr, "totals line at the end",
         [](CmpRun& run, const std::string&) { run.totals = true; }},
        {'K', "CODE[:SIDE]",
         "after comparing, run a context-menu code (4210-4240 mark all [and copy, move, "
         "delete], 4310-4340 the same for newer files) on SIDE L or R (default L)",
         ApplyActionOption},
        {'E', "FILE", "write the actions into the command file FILE instead of acting",
         ApplyCommandFileOption},
        {'Y', nullptr,
         "overwrite protected targets (default: skip them) and replace an existing -E file",
         [](CmpRun& run, const std::string&) { run.yes = true; }},
    };
    return table;
}

std::string CmpRowLine(const ContainerRecord& left, const ContainerRecord& right, bool wide) {
    std::string line;
    AppendRowLine(line, left, right, wide);
    return line;
}

// Appends to the caller's text without clearing it and without a newline. A row has three fields,
// or eleven when wide. The category is taken from the left record, which must carry it even when
// the file exists only on the right.
void AppendRowLine(std::string& line, const ContainerRecord& left, const ContainerRecord& right,
                   bool wide) {
    line += CategoryWord(left.Category);
    line += '\t';
    AppendName(line, left.Text());
    line += '\t';
    AppendName(line, right.Text());
    if (wide) {
        AppendWide(line, left);
        AppendWide(line, right);
    }
}

// Takes the run from arguments to exit status. Usage errors, unusable sides, a failed start and a
// failed write all return kCmpTrouble; otherwise the rows decide.
int ZorvcmpMain(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    ScriptedUiHost host;
    host.EchoReports = true;  // reports and the text of every box go to standard error
    SetHost(&host);
    SetDosMessageStream(err);
    // The global host pointer refers to a local object, so every return has to reset it. Being
    // declared after host, this guard is destroyed first.
    struct HostReset {
        ~HostReset() { SetHost(nullptr); }
    } hostReset;

    ReadNationalSettings(App());
    // This program keeps no error log, so no file of that name is its own:
    // a user's ZORVALEN.ERR must not drop out of the comparison.
    App().ErrorLogName.clear();
    CmpRun run;
    OptionParser parser(argc, argv, OptionString());
    parser.SetErrorStream(err);
    bool usageError = false;
    for (;;) {
        ParsedOption o = parser.Next();
        if (o.kind == ParsedOption::Kind::End) break;
        if (o.kind == ParsedOption::Kind::Word) {
            run.dirs.push_back(o.word);
            continue;
        }
        const CmpOption* opt = FindOption(o.letter);
        if (o.illegal || o.missingArgument || !opt) {
            // Parsing goes on after a bad option, and the usage text is printed once at the end.
            usageError = true;
            continue;
        }
        opt->apply(run, o.argument);
    }
    // Read only after parsing, because -1 may stand after the directories.
    const bool single = App().SingleDirMode != 0;
    if (!usageError) {
        if (run.dirs.empty()) {
            std::fprintf(err, "zorvcmp: LEFT is missing\n");
            usageError = true;
        } else if (!single && run.dirs.size() < 2) {
            std::fprintf(err, "zorvcmp: RIGHT is missing (or give -1 for one directory)\n");
            usageError = true;
        } else if (run.dirs.size() > (single ? 1u : 2u)) {
            std::fprintf(err, "zorvcmp: too many directories\n");
            usageError = true;
        }
    }
    // Handlers cannot stop the parsing; a complaint left in the run is printed here, unless
    // another usage error came first.
    if (!usageError && !run.optionError.empty()) {
        std::fprintf(err, "zorvcmp: %s\n", run.optionError.c_str());
        usageError = true;
    }
    if (usageError) {
        Usage(err);
        return kCmpTrouble;
    }
    if (!ResolveSide(Side::Left, run.dirs[0], err)) return kCmpTrouble;
    if (!single && !ResolveSide(Side::Right, run.dirs[1], err)) return kCmpTrouble;
    // The default is set only if no option chose a filter.
    if (App().FilterMode == kFilterUnset) App().FilterMode = kFilterAll;
    if (!run.includeList.empty()) {
        App().IncludeListFile = run.includeList;
        ReloadIncludeList(false);
    }

    App().S(Side::Left).Refresh = 1;
    App().S(Side::Right).Refresh = 1;
    if (!StartDirectoryProcessing()) return kCmpTrouble;
    // The start call does not wait for the workers, so the done count and the rows may be read
    // only after this.
    WaitForWorkers();
    const bool filled = host.ProcessingDoneCount() > 0;

    for (auto& step : run.afterFill) {
        // A negative status means carry on. Zero or above ends the program with that status,
        // skipping later steps and the listing.
        int status = step(run);
        if (status >= 0) return status;
    }

    std::array<uint64_t, 6> perCategory{};
    // Starts out true, so a listing without rows counts as alike unless there was trouble.
    bool allAlike = true;
    // A listing that did not reach its reader is no answer a script may
    // trust, whatever the rows said.
    bool writeFailed = false;
    auto put = [&](const std::string& text) {
        // After the first failed write the rest of the output is dropped, so no later piece
        // follows a gap.
        if (!writeFailed && std::fwrite(text.data(), 1, text.size(), out) != text.size())
            writeFailed = true;
    };
    std::string buffer;
    buffer.reserve(1 << 16);
    Cnr().ForEachRow([&](const ContainerRecord& l, const ContainerRecord& r) {
        ++perCategory[l.Category];
        if (l.Category != CAT_ALIKE) allAlike = false;
        AppendRowLine(buffer, l, r, run.wide);
        buffer += '\n';
        // Rows are gathered and written in blocks once the buffer passes 65024 bytes, which is 512
        // short of its reserved size. The test follows a complete row, so a long row only makes
        // the buffer grow.
        if (buffer.size() > (1 << 16) - 512) {
            put(buffer);
            buffer.clear();
        }
    });
    if (run.totals) {
        buffer += TotalsLine(perCategory);
        buffer += '\n';
    }
    put(buffer);
    // The stream may still hold bytes that fwrite accepted, so a full disk can first show up at
    // this flush.
    if (std::fflush(out) != 0 || std::ferror(out)) writeFailed = true;
    if (writeFailed) {
        std::fprintf(err, "zorvcmp: cannot write the listing: %s\n", std::strerror(errno));
        return kCmpTrouble;
    }

    // Checked after the listing is written, so the rows are still printed when the status reports
    // trouble.
    bool troubled = run.trouble || !filled || !host.Reports().empty() || !host.Boxes().empty();
    if (troubled) return kCmpTrouble;
    return allAlike ? kCmpAllAlike : kCmpDifferent;
}

}  // namespace zv
