#include "cli/zorvcmp.h"

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "cli/zorvcmp_actions.h"
#include "cli/zorvcmp_output.h"
#include "cli/zorvcmp_step.h"
#include "core/app_state.h"
#include "core/format.h"
#include "core/platform/locale.h"
#include "core/report.h"
#include "core/scripted_ui_host.h"
#include "core/startup.h"
#include "core/worker.h"
#include "engine/pipeline.h"
#include "model/category.h"
#include "model/container.h"

namespace zv {

namespace {

void SetFilter(int32_t mode) {
    App().FilterMode = mode;
}

// The letters for getopt in both cases, ':' after those that take an
// argument; the leading ':' reports a missing argument apart.
std::string OptionString() {
    std::string s = ":";
    for (const CmpOption& o : CmpOptions()) {
        if (!o.letter) continue;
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

// getopt_long answers a long name with kLongBase + its row in the table.
constexpr int kLongBase = 256;
constexpr int kHelp = kLongBase - 1;
constexpr int kVersion = kLongBase - 2;

std::vector<struct option> LongOptions() {
    std::vector<struct option> list;
    const auto& table = CmpOptions();
    for (std::size_t i = 0; i < table.size(); ++i)
        list.push_back({table[i].longName, table[i].argument ? required_argument : no_argument,
                        nullptr, kLongBase + static_cast<int>(i)});
    list.push_back({"help", no_argument, nullptr, kHelp});
    list.push_back({"version", no_argument, nullptr, kVersion});
    list.push_back({nullptr, 0, nullptr, 0});
    return list;
}

const CmpOption* FindOption(int value) {
    const auto& table = CmpOptions();
    if (value >= kLongBase && value < kLongBase + static_cast<int>(table.size()))
        return &table[static_cast<std::size_t>(value - kLongBase)];
    char upper = static_cast<char>(std::toupper(value));
    for (const CmpOption& o : table) {
        if (o.letter && o.letter == upper) return &o;
    }
    return nullptr;
}

void UsageLine(std::FILE* to) {
    std::string letters;
    std::string withArgs;
    for (const CmpOption& o : CmpOptions()) {
        if (!o.letter) continue;
        if (o.argument) {
            withArgs += std::string(" [-") + o.letter + " " + o.argument + "]";
        } else {
            letters += o.letter;
        }
    }
    std::fprintf(to, "usage: zorvcmp [-%s]%s [--json] LEFT [RIGHT]\n", letters.c_str(),
                 withArgs.c_str());
}

void Usage(std::FILE* to) {
    UsageLine(to);
    for (const CmpOption& o : CmpOptions()) {
        std::string head = o.letter ? std::string("-") + o.letter + ", " : std::string("    ");
        head += std::string("--") + o.longName;
        if (o.argument) head += std::string(" ") + o.argument;
        std::fprintf(to, "  %-28s %s\n", head.c_str(), o.help);
    }
    std::fprintf(to,
                 "      --help                   show this help and exit\n"
                 "      --version                show the version and exit\n"
                 "LEFT and RIGHT are directories or snapshot files. RIGHT is required unless -1 "
                 "is given.\nExit status: 0 all shown rows alike, 1 a shown row differs, 2 usage "
                 "error or an error was reported.\n");
}

// What getopt_long refused in the long option `word`: a name it does not
// know, one that abbreviates several, or a value for a name that takes none.
void ReportRefusedLong(std::FILE* err, const char* word, const std::vector<struct option>& longs) {
    const std::string given = word;
    const std::size_t equals = given.find('=');
    const std::string name = given.substr(2, equals == std::string::npos ? equals : equals - 2);
    int matches = 0;
    bool exact = false;
    for (const struct option& o : longs) {
        if (!o.name || std::strncmp(o.name, name.c_str(), name.size()) != 0) continue;
        ++matches;
        exact = exact || name == o.name;
    }
    if (equals != std::string::npos && (exact || matches == 1))
        std::fprintf(err, "zorvcmp: option '%s' doesn't allow an argument\n",
                     given.substr(0, equals).c_str());
    else if (matches > 1 && !exact)
        std::fprintf(err, "zorvcmp: option '%s' is ambiguous\n", given.c_str());
    else
        std::fprintf(err, "zorvcmp: unrecognized option '%s'\n", given.c_str());
}

// Reads the options into `run` and AppState; false on a usage error (its
// message already written to err). `done` is set when --help or --version
// answered alone.
bool ParseOptions(int argc, const char* const* argv, CmpRun& run, std::FILE* out, std::FILE* err,
                  bool& done) {
    const std::string letters = OptionString();
    const std::vector<struct option> longs = LongOptions();
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) args.push_back(const_cast<char*>(argv[i]));
    args.push_back(nullptr);
    optind = 0;  // a fresh scan, also when called again in one process
    opterr = 0;
    bool ok = true;
    for (;;) {
        const int c = getopt_long(argc, args.data(), letters.c_str(), longs.data(), nullptr);
        if (c == -1) break;
        const char* word = args[static_cast<std::size_t>(optind - 1)];
        if (c == kHelp || c == kVersion) {
            if (c == kHelp)
                Usage(out);
            else
                std::fprintf(out, "zorvcmp %s\n", ZORV_VERSION);
            done = true;
            return true;
        }
        // The messages getopt itself would give, into the stream of this run.
        if (c == '?') {
            if (optopt && optopt < kVersion)
                std::fprintf(err, "zorvcmp: illegal option -- %c\n", optopt);
            else
                ReportRefusedLong(err, word, longs);
            ok = false;
            continue;
        }
        if (c == ':') {
            if (optopt && optopt < kVersion)
                std::fprintf(err, "zorvcmp: option requires an argument -- %c\n", optopt);
            else
                std::fprintf(err, "zorvcmp: option '%s' requires an argument\n", word);
            ok = false;
            continue;
        }
        if (const CmpOption* opt = FindOption(c)) opt->apply(run, optarg ? optarg : "");
    }
    // getopt moved the names behind the options in its own copy.
    for (int i = optind; i < argc; ++i) run.dirs.push_back(args[static_cast<std::size_t>(i)]);
    return ok;
}

// The answer to --help or --version counts only once it reached its reader.
int AnswerStatus(std::FILE* out, std::FILE* err) {
    errno = 0;
    if (std::fflush(out) == 0 && !std::ferror(out)) return kCmpAllAlike;
    const int errnum = errno ? errno : EIO;
    if (errnum == EPIPE) return kCmpBrokenPipe;
    std::fprintf(err, "zorvcmp: cannot write: %s\n", std::strerror(errnum));
    return kCmpTrouble;
}

bool Refuse(std::FILE* err, const std::string& arg, int errnum) {
    std::fprintf(err, "zorvcmp: %s: %s\n", arg.c_str(), std::strerror(errnum));
    return false;
}

// Whether the file (a snapshot) or directory can be read: a side that cannot
// be is refused, never compared as if it were empty or as another directory.
bool Readable(const std::string& path, bool directory, int& errnum) {
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (directory ? O_DIRECTORY : 0);
    int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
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
    if (path.empty()) path = ".";
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return Refuse(err, arg, errno);
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        std::fprintf(err, "zorvcmp: %s: not a directory or snapshot file\n", arg.c_str());
        return false;
    }
    int errnum = 0;
    if (!Readable(path, S_ISDIR(st.st_mode), errnum)) return Refuse(err, arg, errnum);
    SideState& s = App().S(side);
    if (S_ISDIR(st.st_mode)) {
        std::string dir;
        fs::Status entered = EnterDirArgument(arg, dir);
        if (!entered.ok()) return Refuse(err, arg, entered.hostErrno ? entered.hostErrno : EACCES);
        s.SetDir(dir);
        s.DirSaved = dir;
        s.SnapshotFile.clear();
        return true;
    }
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return Refuse(err, arg, errno);
    std::string full = real;
    std::free(real);
    // No directory stands behind it: a snapshot that cannot be read refuses
    // the side, rather than comparing the folder the file lies in.
    std::string dir = full.substr(0, full.rfind('/') + 1);
    s.DirSaved.clear();
    s.SnapshotFile = full;
    s.Dir = full;
    s.DirLen = static_cast<int32_t>(dir.size());
    return true;
}

}  // namespace

std::vector<CmpOption>& CmpOptions() {
    static std::vector<CmpOption> table = {
        {'1', "single", nullptr, "one directory: LEFT only, every file unique",
         [](CmpRun&, const std::string&) {
             App().SingleDirMode = 1;
             SetFilter(kFilterAll);
         }},
        {'A', "alike", nullptr, "show alike rows only",
         [](CmpRun&, const std::string&) { SetFilter(kFilterAlike); }},
        {'D', "different", nullptr, "show rows that differ (unique ones too)",
         [](CmpRun&, const std::string&) { SetFilter(kFilterDifferent); }},
        {'L', "all", nullptr, "show all rows (the default)",
         [](CmpRun&, const std::string&) { SetFilter(kFilterAll); }},
        {'M', "modified", nullptr, "show modified rows: newer, older, other size",
         [](CmpRun&, const std::string&) { SetFilter(kFilterModified); }},
        {'U', "unique", nullptr, "show rows present on one side only",
         [](CmpRun&, const std::string&) { SetFilter(kFilterUnique); }},
        {'R', "recursive", nullptr, "include subdirectories",
         [](CmpRun&, const std::string&) { App().IncludeSubdirs = 1; }},
        {'O', "hidden", nullptr, "include hidden and system entries",
         [](CmpRun&, const std::string&) {
             App().FileAttributesMask |= FILE_HIDDEN | FILE_SYSTEM;
         }},
        {'F', "include-list", "FILE", "show only the names of this include list",
         [](CmpRun& run, const std::string& arg) { run.includeList = arg; }},
        {'I', "include", "MASKS", "include masks, comma separated (default *.*)",
         [](CmpRun&, const std::string& arg) { App().IncludeFilter = arg; }},
        {'X', "exclude", "MASKS", "exclude masks, comma separated (default none)",
         [](CmpRun&, const std::string& arg) { App().ExcludeFilter = arg; }},
        {'W', "wide", nullptr, "wide: sizes, dates, times and EA sizes of both sides",
         [](CmpRun& run, const std::string&) { run.wide = true; }},
        {'T', "totals", nullptr, "totals line at the end",
         [](CmpRun& run, const std::string&) { run.totals = true; }},
        {'K', "action", "CODE[:SIDE]",
         "after comparing, run a context-menu code (4210-4240 mark all [and copy, move, "
         "delete], 4310-4340 the same for newer files) on SIDE L or R (default L), or B for "
         "both sides: rows marked on both are left alone",
         ApplyActionOption},
        {'E', "command-file", "FILE",
         "write the actions into the command file FILE instead of acting", ApplyCommandFileOption},
        {'Y', "overwrite", nullptr,
         "overwrite protected targets (default: skip them) and replace an existing -E file",
         [](CmpRun& run, const std::string&) { run.yes = true; }},
        {0, "trash", nullptr,
         "deletes of -K move files to the Trash (default: delete permanently); a file no "
         "trash can take is skipped",
         [](CmpRun&, const std::string&) { App().DeleteToTrash = 1; }},
        {0, "json", nullptr,
         "JSON Lines: one object per row (category, left, right), the totals last with -T",
         [](CmpRun& run, const std::string&) { run.format = RowFormat::Json; }},
        {'0', "null", nullptr, "the plain listing with NUL in place of tab and line feed",
         [](CmpRun& run, const std::string&) { run.format = RowFormat::Null; }},
        {0, "content", nullptr,
         "read the files of alike rows; those whose bytes differ show as 'content'",
         [](CmpRun&, const std::string&) { App().CompareContents = 1; }},
        {0, "step", "copy|move|delete",
         "carry out one step of a command file and nothing else: copy or move DIR/NAME to "
         "TODIR/TONAME (TONAME: NAME), or delete DIR/NAME; operands DIR NAME [TODIR [TONAME]], "
         "after --; -Y overwrites a protected target",
         ApplyStepOption},
    };
    return table;
}

int ZorvcmpMain(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    ScriptedUiHost host;
    host.EchoReports = true;  // reports and the text of every box go to standard error
    // On a terminal the stage (and the content check's counts) show on one line.
    if (isatty(fileno(err))) host.ProgressLine = err;
    SetHost(&host);
    SetDosMessageStream(err);
    struct HostReset {
        ~HostReset() { SetHost(nullptr); }
    } hostReset;

    ReadNationalSettings(App());
    // A command-line tool deletes as rm does, unless asked for the Trash.
    App().DeleteToTrash = 0;
    CmpRun run;
    bool answered = false;
    bool usageError = !ParseOptions(argc, argv, run, out, err, answered);
    if (answered) return AnswerStatus(out, err);
    // One step of a command file compares nothing.
    if (!usageError && run.step) return RunStep(run, err);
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
    if (!usageError && !run.optionError.empty()) {
        std::fprintf(err, "zorvcmp: %s\n", run.optionError.c_str());
        usageError = true;
    }
    if (usageError) {
        UsageLine(err);
        std::fprintf(err, "Try 'zorvcmp --help' for more information.\n");
        return kCmpTrouble;
    }
    if (!ResolveSide(Side::Left, run.dirs[0], err)) return kCmpTrouble;
    if (!single && !ResolveSide(Side::Right, run.dirs[1], err)) return kCmpTrouble;
    if (App().FilterMode == kFilterUnset) App().FilterMode = kFilterAll;
    if (!run.includeList.empty()) {
        App().IncludeListFile = run.includeList;
        ReloadIncludeList(false);
    }

    App().S(Side::Left).Refresh = 1;
    App().S(Side::Right).Refresh = 1;
    // Without steps after the fill the rows are final as they come: they are
    // written while the fill goes on.
    std::optional<StreamedListing> streamed;
    if (run.afterFill.empty()) streamed.emplace(run, out);
    if (!StartDirectoryProcessing()) return kCmpTrouble;
    WaitForWorkers();
    host.EndProgressLine();
    const bool filled = host.ProcessingDoneCount() > 0;
    // A side that could not be loaded (its report said why) gives no rows at all.
    if (!filled) return kCmpTrouble;

    for (auto& step : run.afterFill) {
        int status = step(run);
        if (status >= 0) return status;
    }

    bool allAlike = true;
    int status = streamed ? streamed->Finish(err, allAlike) : WriteListing(run, out, err, allAlike);
    if (status != kCmpAllAlike) return status;

    bool troubled = run.trouble || !host.Reports().empty() || !host.Boxes().empty();
    if (troubled) return kCmpTrouble;
    return allAlike ? kCmpAllAlike : kCmpDifferent;
}

}  // namespace zv
