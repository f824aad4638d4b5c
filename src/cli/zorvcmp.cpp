/*
 * Compares two directories, snapshot files or remote directories from the command line and turns
 * the outcome into an exit status. ParseOptions drives getopt_long from the rows of CmpOptions,
 * and the matched row applies its setting to CmpRun or to the shared AppState. ZorvcmpMain then
 * answers the modes that compare nothing, checks the operands, resolves the sides, starts the pass
 * and waits for its workers before it runs later steps and judges the result. Reports gather in
 * the CmpHost meanwhile, and one of them is enough to keep a comparison from ending as alike. All
 * settings must be made before StartDirectoryProcessing.
 */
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
#include "cli/zorvcmp_docs.h"
#include "cli/zorvcmp_list_side.h"
#include "cli/zorvcmp_messages.h"
#include "cli/zorvcmp_names.h"
#include "cli/zorvcmp_output.h"
#include "cli/zorvcmp_step.h"
#include "core/app_state.h"
#include "core/format.h"
#include "core/platform/locale.h"
#include "core/report.h"
#include "core/startup.h"
#include "core/worker.h"
#include "engine/pipeline.h"
#include "model/category.h"
#include "model/container.h"
#include "remote/remote_side.h"

namespace zv {

namespace {

// One field holds the choice, so the filter options replace each other and the last one given
// wins: `-A -U` shows the unique rows only.
void SetFilter(int32_t mode) {
    App().FilterMode = mode;
}

// The letters for getopt in both cases, ':' after those that take an
// argument; the leading ':' reports a missing argument apart.
std::string OptionString() {
    // The string grows row by row: `1` adds "1", `A` adds "Aa", and `F`, which takes an argument,
    // adds "F:f:". Rows whose letter is 0 have a long name only and add nothing.
    std::string s = ":";
    for (const CmpOption& o : CmpOptions()) {
        if (!o.letter) continue;
        const char* colon = o.argument ? ":" : "";
        s += o.letter;
        s += colon;
        // The cast to unsigned char keeps tolower defined for a negative char. A digit has no
        // other case, so the test below keeps it from being added twice.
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
// Both values lie just below kLongBase, so rows added to the table, which count upwards from 256,
// can never collide with them. They also lie above the ASCII letters that short options return.
constexpr int kHelp = kLongBase - 1;
constexpr int kVersion = kLongBase - 2;

// Each table row becomes a long option whose value carries its index: row 0 (`single`) returns
// 256, row 6 (`recursive`) returns 262. The names are pointers into the static table, so they stay
// valid for the whole scan.
std::vector<struct option> LongOptions() {
    std::vector<struct option> list;
    const auto& table = CmpOptions();
    for (std::size_t i = 0; i < table.size(); ++i)
        list.push_back({table[i].longName, table[i].argument ? required_argument : no_argument,
                        nullptr, kLongBase + static_cast<int>(i)});
    // These two have no row in the table, and ParseOptions answers them itself before FindOption
    // is asked.
    list.push_back({"help", no_argument, nullptr, kHelp});
    list.push_back({"version", no_argument, nullptr, kVersion});
    // getopt_long finds the end of the array by this entry of zeros; ReportRefusedLong skips it by
    // its null name.
    list.push_back({nullptr, 0, nullptr, 0});
    return list;
}

// Maps what getopt_long returned back to its row. 262 is a long name and gives row 6; 'r' is a
// letter, is raised to 'R' and finds the same row. Null means no row matches.
const CmpOption* FindOption(int value) {
    const auto& table = CmpOptions();
    if (value >= kLongBase && value < kLongBase + static_cast<int>(table.size()))
        return &table[static_cast<std::size_t>(value - kLongBase)];
    char upper = static_cast<char>(std::toupper(value));
    for (const CmpOption& o : table) {
        // The first test passes over rows without a letter, whose 0 is no option character.
        if (o.letter && o.letter == upper) return &o;
    }
    return nullptr;
}

// A wrong word is only noted in the run, because an apply function has no way to stop the scan.
// ZorvcmpMain prints the note after the operands were checked, so `--compare=size` ends as a usage
// error there. Later options are still read.
void ApplyCompareOption(CmpRun& run, const std::string& word) {
    if (word == "time")
        App().CompareBy = kCompareByTime;
    else if (word == "content")
        App().CompareBy = kCompareByContent;
    else
        run.optionError = "--compare " + word + ": the method must be time or content";
}

void UsageLine(std::FILE* to) {
    std::fputs(CmpUsageText().c_str(), to);
}

// What getopt_long refused in the long option `word`: a name it does not
// know, one that abbreviates several, or a value for a name that takes none.
void ReportRefusedLong(std::FILE* err, const char* word, const std::vector<struct option>& longs) {
    // getopt_long returns the same '?' for all three refusals, so the cause is worked out again
    // here by counting the long names that begin with what was typed.
    const std::string given = word;
    const std::size_t equals = given.find('=');
    // Drops the two dashes and any value: in `--json=1` the '=' is at 6, so 4 characters from
    // position 2 give "json". Without '=' the count is npos, which takes the rest of the word.
    const std::string name = given.substr(2, equals == std::string::npos ? equals : equals - 2);
    int matches = 0;
    bool exact = false;
    for (const struct option& o : longs) {
        if (!o.name || std::strncmp(o.name, name.c_str(), name.size()) != 0) continue;
        ++matches;
        // An exact name wins over longer ones that share its beginning: `include` also begins
        // `include-list`, so it counts two matches yet is not ambiguous.
        exact = exact || name == o.name;
    }
    // A value was refused only if the name itself was clear, by an exact match or a single
    // abbreviation: `--mod=1` can only mean `modified`. `--mo` fits both `modified` and `moves`
    // and falls to the ambiguous message.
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
    // getopt_long reorders the array it is given, moving operands behind the options. It works on
    // this copy of the pointers, so the caller's argv keeps its order; the strings themselves are
    // shared.
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) args.push_back(const_cast<char*>(argv[i]));
    // argv arrays end in a null pointer by convention, and the copy keeps that.
    args.push_back(nullptr);
    optind = 0;  // a fresh scan, also when called again in one process
    // Silences getopt's own messages, which would go to the process's standard error instead of
    // `err`.
    opterr = 0;
    bool ok = true;
    for (;;) {
        const int c = getopt_long(argc, args.data(), letters.c_str(), longs.data(), nullptr);
        if (c == -1) break;
        // optind already points behind the word just read. This holds for long options, the only
        // ones whose messages use `word`; within a cluster such as `-RT` optind moves on only
        // after the last letter.
        const char* word = args[static_cast<std::size_t>(optind - 1)];
        if (c == kHelp || c == kVersion) {
            if (c == kHelp)
                std::fputs(CmpHelpText().c_str(), out);
            else
                std::fprintf(out, "zorvcmp %s\n", ZORV_VERSION);
            // Ends the scan at once, so options behind `--help` are not looked at. An error met
            // earlier has been printed, but ZorvcmpMain tests `answered` first, and the answer
            // still decides the exit status.
            done = true;
            return true;
        }
        // The messages getopt itself would give, into the stream of this run.
        if (c == '?') {
            // optopt tells the two kinds apart. For a refused letter it is that character, well
            // below kVersion. For a long option it is 0 when the name was not recognised, or the
            // option's own value (254 and up) when it was given a value it does not take.
            if (optopt && optopt < kVersion)
                std::fprintf(err, "zorvcmp: illegal option -- %c\n", optopt);
            else
                ReportRefusedLong(err, word, longs);
            // The scan goes on after an error, so one run names every wrong option before the
            // usage text is printed.
            ok = false;
            continue;
        }
        // getopt returns ':' in place of '?' for a missing argument because the option string
        // begins with a colon.
        if (c == ':') {
            if (optopt && optopt < kVersion)
                std::fprintf(err, "zorvcmp: option requires an argument -- %c\n", optopt);
            else
                std::fprintf(err, "zorvcmp: option '%s' requires an argument\n", word);
            ok = false;
            continue;
        }
        // optarg is null for an option without an argument; the apply functions take a string, so
        // they get an empty one.
        if (const CmpOption* opt = FindOption(c)) opt->apply(run, optarg ? optarg : "");
    }
    // getopt moved the names behind the options in its own copy.
    for (int i = optind; i < argc; ++i) run.dirs.push_back(args[static_cast<std::size_t>(i)]);
    return ok;
}

// The answer to --help or --version counts only once it reached its reader.
int AnswerStatus(std::FILE* out, std::FILE* err) {
    // Cleared so that an old value is not taken for the cause of this failure. If only the
    // stream's error flag is set, from an earlier write, errno can still be 0 after the flush, and
    // EIO stands in for it.
    errno = 0;
    if (std::fflush(out) == 0 && !std::ferror(out)) return kCmpAllAlike;
    const int errnum = errno ? errno : EIO;
    // A reader that closed the pipe early needs no message, only its own exit status.
    if (errnum == EPIPE) return kCmpBrokenPipe;
    std::fprintf(err, "zorvcmp: cannot write: %s\n", std::strerror(errnum));
    return kCmpTrouble;
}

// A name as a message shows it: on a terminal with its control characters
// escaped, as in the listing.
std::string Shown(std::FILE* err, const std::string& name) {
    // The test is on `err`, where the message goes, not on the listing's stream. Written to a file
    // or pipe, the name keeps its exact bytes.
    return isatty(fileno(err)) ? TerminalName(name) : name;
}

// Returns false in every case, so a resolver can print and refuse in one statement. errnum is
// passed by value because the isatty call behind Shown may itself change errno.
bool Refuse(std::FILE* err, const std::string& arg, int errnum) {
    std::fprintf(err, "zorvcmp: %s: %s\n", Shown(err, arg).c_str(), std::strerror(errnum));
    return false;
}

// Whether the file (a snapshot) or directory can be read: a side that cannot
// be is refused, never compared as if it were empty or as another directory.
bool Readable(const std::string& path, bool directory, int& errnum) {
    // O_NONBLOCK keeps the open from waiting for a writer should the path turn out to be a FIFO,
    // and O_NOCTTY keeps a terminal from becoming the controlling one. With O_DIRECTORY the open
    // fails if the path is no longer a directory.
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
    // Only the checks use this path. EnterDirArgument below gets the argument as typed, and so do
    // the messages, so that the user recognises it.
    std::string path = DirArgumentPath(arg);
    if (path.empty()) path = ".";
    struct stat st {};
    // stat follows symbolic links, so a link to a directory or to a snapshot is taken for what it
    // points to.
    if (::stat(path.c_str(), &st) != 0) return Refuse(err, arg, errno);
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        std::fprintf(err, "zorvcmp: %s: not a directory or snapshot file\n",
                     Shown(err, arg).c_str());
        return false;
    }
    int errnum = 0;
    // Tested before anything is stored in the side's state, so a refused argument leaves that
    // state as it was.
    if (!Readable(path, S_ISDIR(st.st_mode), errnum)) return Refuse(err, arg, errnum);
    SideState& s = App().S(side);
    if (S_ISDIR(st.st_mode)) {
        std::string dir;
        fs::Status entered = EnterDirArgument(arg, dir);
        // A failure may carry no system error number. EACCES then stands in, as strerror(0) would
        // describe a success.
        if (!entered.ok()) return Refuse(err, arg, entered.hostErrno ? entered.hostErrno : EACCES);
        s.SetDir(dir);
        s.DirSaved = dir;
        // The two kinds of side are told apart by SnapshotFile: empty for a directory, the full
        // path for a snapshot. Each branch has to set it.
        s.SnapshotFile.clear();
        return true;
    }
    // An absolute path is needed below, where the folder part is cut at the last '/'. With a null
    // second argument realpath allocates the result, which is freed once it has been copied.
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return Refuse(err, arg, errno);
    std::string full = real;
    std::free(real);
    // No directory stands behind it: a snapshot that cannot be read refuses
    // the side, rather than comparing the folder the file lies in.
    std::string dir = full.substr(0, full.rfind('/') + 1);
    // For a snapshot Dir holds the whole file path while DirLen covers only its folder with the
    // slash: "/data/old.zvl" gives DirLen 6, for "/data/". Code that uses Dir has to keep the two
    // lengths apart.
    s.DirSaved.clear();
    s.SnapshotFile = full;
    s.Dir = full;
    s.DirLen = static_cast<int32_t>(dir.size());
    return true;
}

// The connections to other machines, opened only when a side is remote.
struct RemoteRun {
    // Stays empty for a run with local sides only, so no ssh settings are read then.
    std::optional<SshConnections> ssh;
    // The destructor body runs before the members are destroyed, so the registered pointer is
    // withdrawn while the connections still exist.
    ~RemoteRun() { SetRunConnections(nullptr); }

    // The first call builds the connections and registers them; later calls return the same
    // object, so two remote sides share it. The object is held in place inside this struct, which
    // must therefore not be copied or moved after the first call.
    SshConnections& Connections(const CmpRun& run) {
        if (!ssh) {
            SshSettings settings;
            settings.command = SshCommandWords(run.rsh, std::getenv("ZORVALEN_SSH"));
            ssh.emplace(std::move(settings));
            SetRunConnections(&*ssh);
        }
        return *ssh;
    }
};

// What a remote side cannot do: the steps of a command file run on this
// machine, and its files cannot be read here for a content comparison.
bool RemoteRefusal(const CmpRun& run, const std::string& shown, std::FILE* err) {
    // True means refused, the opposite sense to the resolvers around it. When both reasons apply,
    // the one about the command file is named.
    const char* why = nullptr;
    if (!run.commandFile.empty())
        why = "a command file cannot act on a remote side (its steps run on this machine)";
    else if (App().CompareContents)
        why = "--content cannot read the files of a remote side";
    if (!why) return false;
    std::fprintf(err, "zorvcmp: %s: %s\n", Shown(err, shown).c_str(), why);
    return true;
}

// A side on another machine: connected before anything is compared, so
// that every failure is one message and nothing acted on.
bool ResolveRemoteSide(Side side, const std::string& arg, const CmpRun& run, RemoteRun& remote,
                       std::FILE* err) {
    const std::optional<RemoteName> name = ParseRemoteName(arg);
    if (!name) {
        std::fprintf(err,
                     "zorvcmp: %s: not a usable remote name ([user@]host:path or "
                     "ssh://[user@]host[:port]/path)\n",
                     Shown(err, arg).c_str());
        return false;
    }
    // Asked before Connect, so that a combination of options which cannot work costs no login.
    if (RemoteRefusal(run, name->shown, err)) return false;
    // The login is made here; the path is checked by the listing itself,
    // which refuses the pass (one message) when it is no directory.
    std::string error;
    // The error text from Connect forms the whole message, which is why the argument is not put in
    // front of it here.
    if (!remote.Connections(run).Connect(*name, nullptr, error)) {
        std::fprintf(err, "zorvcmp: %s\n", Shown(err, error).c_str());
        return false;
    }
    SideState& s = App().S(side);
    // The side is named by the parsed form of the remote name, not by the raw argument, in its
    // state as in the refusals.
    s.SetDir(name->shown);
    s.DirSaved = name->shown;
    s.SnapshotFile.clear();
    return true;
}

}  // namespace

// The one source for the short letters, the long names and what each option does. A row holds the
// letter (0 for none), the long name, the argument's name (null for none), its short text, the
// function that applies it, its longer text and, for some, the accepted values. The order of rows
// is free, but it must not change during a scan: getopt_long's answers are indexes into it, and
// FindOption returns pointers to its rows.
std::vector<CmpOption>& CmpOptions() {
    static std::vector<CmpOption> table = {
        {'1', "single", nullptr, "one directory: LEFT only, every file unique",
         [](CmpRun&, const std::string&) {
             // Single mode also sets the filter, so the order counts: `-A -1` shows all rows, `-1
             // -A` keeps the alike filter.
             App().SingleDirMode = 1;
             SetFilter(kFilterAll);
         },
         "One directory: only <left> is read, every file unique."},
        {'A', "alike", nullptr, "show alike rows only",
         [](CmpRun&, const std::string&) { SetFilter(kFilterAlike); }, "Show the alike rows only."},
        {'D', "different", nullptr, "show rows that differ (unique ones too)",
         [](CmpRun&, const std::string&) { SetFilter(kFilterDifferent); },
         "Show the rows that differ, the rows present on one side only too."},
        {'L', "all", nullptr, "show all rows (the default)",
         [](CmpRun&, const std::string&) { SetFilter(kFilterAll); },
         "Show all rows (the default)."},
        {'M', "modified", nullptr, "show modified rows: newer, older, other size",
         [](CmpRun&, const std::string&) { SetFilter(kFilterModified); },
         "Show the modified rows: newer, older, or of another size."},
        {'U', "unique", nullptr, "show rows present on one side only",
         [](CmpRun&, const std::string&) { SetFilter(kFilterUnique); },
         "Show the rows present on one side only."},
        {'R', "recursive", nullptr, "include subdirectories",
         [](CmpRun&, const std::string&) { App().IncludeSubdirs = 1; }, "Include subdirectories."},
        {'O', "hidden", nullptr, "include hidden and system entries",
         [](CmpRun&, const std::string&) { App().FileAttributesMask |= FILE_HIDDEN | FILE_SYSTEM; },
         "Include hidden (dot) files, symbolic links and special files."},
        {'F', "include-list", "FILE", "show only the names of this include list",
         [](CmpRun& run, const std::string& arg) { run.includeList = arg; },
         "Show only the names of the include list <file> (a snapshot is one)."},
        {'I', "include", "MASKS", "include masks, comma separated (default *.*)",
         [](CmpRun&, const std::string& arg) { App().IncludeFilter = arg; },
         "Include masks, comma separated (default `*.*`, every name)."},
        {'X', "exclude", "MASKS", "exclude masks, comma separated (default none)",
         [](CmpRun&, const std::string& arg) { App().ExcludeFilter = arg; },
         "Exclude masks, comma separated (default none); a mask ending in `/` leaves out "
         "directories (see MASKS)."},
        {0, "dirs", nullptr,
         "show directories present on one side only as unique rows, their names ending in /; "
         "they count for the exit status (default: directories form no rows)",
         [](CmpRun&, const std::string&) { App().ShowDirectories = 1; },
         "Show each directory present on one side only as a `unique` row, its name ending in "
         "`/`; such rows count for the exit status. Without it directories form no rows, so "
         "trees that differ only by empty or one-sided folders compare as alike (exit 0), "
         "where `diff -r` and `rsync -n` report them. With `-R` every such directory below "
         "the sides is shown, without it those at the top."},
        {'W', "wide", nullptr, "wide: sizes, dates, times and EA sizes of both sides",
         [](CmpRun& run, const std::string&) { run.wide = true; },
         "Wide listing: size, date, time and EA size of both sides."},
        {'T', "totals", nullptr, "totals line at the end",
         [](CmpRun& run, const std::string&) { run.totals = true; },
         "A totals line at the end, starting with `#`."},
        {'K', "action", "CODE[:SIDE]",
         "after comparing, run a context-menu code (4210-4240 mark all [and copy, move, "
         "delete], 4310-4340 the same for newer files) on SIDE L or R (default L), or B for "
         "both sides: rows marked on both are left alone",
         ApplyActionOption,
         "After comparing, act as the lists' context menu would on <side> (`L`, `R`, or `B` "
         "for both; default `L`): `4210` mark all, `4220` mark all and copy, `4230` and move, "
         "`4240` and delete; `4310` to `4340` the same for the newer files only. With `B` a "
         "row marked on both sides is left alone. Deletes are permanent (no Trash) unless "
         "`--trash` is given. A source written to while it is copied is left as it is, and "
         "so is its target (a move keeps the source); device nodes, FIFOs and sockets are "
         "never copied or moved (\"not a regular file\"). Each reason is named in one "
         "message, and such files count as skipped. Copies keep the holes of sparse files and "
         "share blocks where the file system can. A temporary `.NAME.zv-partial-N` (or a "
         "snapshot's `.NAME.zvtmpPID-N`) is removed by a later run only when its "
         "`user.zorvalen.writer` attribute proves that the run which wrote it has ended. "
         "When something below the sides could not be read, no file is "
         "changed, and standard error says \"No files were changed: the comparison is "
         "incomplete\".",
         ActionOptionValues},
        {'E', "command-file", "FILE",
         "write the actions into the command file FILE instead of acting", ApplyCommandFileOption,
         "Write the actions into the REXX command file <file> instead of carrying them out "
         "(see COMMAND FILES below). Nothing on the disk changes, not even the protection of "
         "read-only targets: with `-Y` the overwrite answer goes into the steps."},
        {'Y', "overwrite", nullptr,
         "overwrite protected targets (default: skip them) and replace an existing -E file",
         [](CmpRun& run, const std::string&) { run.yes = true; },
         "Overwrite protected (read-only) targets instead of skipping them, and replace an "
         "existing command file; with `--step`, replace or delete a read-only file."},
        {0, "trash", nullptr,
         "deletes of -K move files to the Trash (default: delete permanently); a file no "
         "trash can take is skipped",
         [](CmpRun&, const std::string&) { App().DeleteToTrash = 1; },
         "The deletes of `-K` move files to the desktop's Trash (the home Trash, or the "
         "`.Trash-`<uid> directory at the top of the file's own file system, with its "
         "<.trashinfo> file), from where a file manager can restore them. A file no trash can "
         "take is skipped, not deleted. A command file (`-E`) always deletes permanently, and "
         "so does a delete on a remote side (the Trash is this machine's)."},
        {0, "json", nullptr,
         "JSON Lines: one object per row (category, left, right), the totals last with -T",
         [](CmpRun& run, const std::string&) { run.format = RowFormat::Json; },
         "JSON Lines in place of the listing: one object per row (see JSON OUTPUT below), "
         "with `-T` the totals last."},
        {'0', "null", nullptr, "the plain listing with NUL in place of tab and line feed",
         [](CmpRun& run, const std::string&) { run.format = RowFormat::Null; },
         "The plain listing with NUL in place of tab and line feed, names as they are (on a "
         "terminal control characters are still shown as escapes)."},
        {0, "content", nullptr,
         "read the files of alike rows; those whose bytes differ show as 'content'",
         [](CmpRun&, const std::string&) { App().CompareContents = 1; },
         "Read the two files of every alike row and compare them byte for byte; a row whose "
         "bytes differ is written as `content`, shown by `-D` and `-M`, not by `-A`, and "
         "counted by `-T`. Two symbolic links compare by their targets. A file that cannot be "
         "read, or a FIFO, socket or device (never opened), is reported, its row is written as "
         "`content`, and the exit status is 2. With a snapshot on either side nothing is read. "
         "On a terminal, standard error shows a progress line."},
        {0, "rsh", "COMMAND",
         "the ssh command for remote sides, e.g. 'ssh -p 2222 -i KEY' (default: "
         "$ZORVALEN_SSH, else ssh)",
         [](CmpRun& run, const std::string& arg) { run.rsh = arg; },
         "The ssh command that reaches remote sides, for example "
         "`--rsh='ssh -p 2222 -i KEY'`: split "
         "into words by the shell's quoting rules, never run through a shell. Without it "
         "`ZORVALEN_SSH` is used when set, else `ssh`. See REMOTE SIDES below."},
        {0, "list-side", nullptr,
         "write LEFT's listing in the snapshot format to standard output (what a remote "
         "run reads); -R for subdirectories",
         [](CmpRun& run, const std::string&) { run.listSide = true; },
         "Compare nothing: write the listing of the directory <left> (every entry, hidden and "
         "special ones and directories too; with `-R` every subdirectory) in the snapshot "
         "format to standard output. A run on another machine that names this directory as a "
         "remote side uses it where the same version of zorvcmp is installed here."},
        {0, "compare", "time|content",
         "what tells the files of a pair apart: date and size (time, the default) or their "
         "bytes (content)",
         ApplyCompareOption,
         "What tells the two files of a pair apart. `time` (the default): their dates, then "
         "their sizes. `content`: files of other sizes are `size`; files of equal size are "
         "read, and equal bytes are `alike` whatever their dates (the wide listing still gives "
         "both dates), other bytes `newer` or `older` by their dates, or `content` when the "
         "dates agree. Attributes and EA sizes count as with `time`. Files are read as with "
         "`--content` (which can be given as well, and then checks nothing more). With a "
         "snapshot on either side nothing is read and `time` holds.",
         [] {
             // The same two words that ApplyCompareOption accepts; a new method has to be added in
             // both places.
             return std::vector<std::string>{"time", "content"};
         }},
        {0, "moves", nullptr,
         "pair files on one side only with files of the same bytes on the other side only: "
         "rows of 'moved'",
         [](CmpRun&, const std::string&) { App().DetectMoves = 1; },
         "Look for moved and renamed files: after matching by name, a file present on the "
         "left only and one present on the right only whose bytes are equal form one row of "
         "`moved`, the left name beside the right one (in `--json` both names, in `-W` both "
         "sizes and dates). Only sizes met on both sides are read; zero-byte files, "
         "directories, links and special files never take part. Among several equal files those of "
         "the same name pair "
         "first, then those in the same folder, then the rest in name order; the rest stay "
         "`unique`. Files are hashed (XXH3-128) on several threads and every pair is "
         "confirmed byte for byte. `moved` rows are shown by `-D` and `-U` and counted by "
         "`-T`; `-K` renames the other side's file to this side's name (no bytes are copied, "
         "the file keeps its date), "
         "or deletes the marked side's file, and `-E` writes a `rename` step. A snapshot "
         "holds no bytes: with a snapshot on either side nothing is paired."},
        {0, "step", "copy|move|delete|rename|stat",
         "carry out one step of a command file and nothing else: copy or move DIR/NAME to "
         "TODIR/TONAME (TONAME: NAME), delete DIR/NAME, or rename DIR/NAME to DIR/TONAME; "
         "operands DIR NAME [TODIR [TONAME]], after --; -Y overwrites a protected target; "
         "stat writes the state of DIR/NAME...",
         ApplyStepOption,
         "Carry out one step of a command file and nothing else; see `ONE STEP OF A COMMAND "
         "FILE` below.",
         StepOptionValues},
        {0, "from0", nullptr,
         "with --step stat or delete: the names below DIR come NUL-separated on standard "
         "input, a delete's each followed by its expected state",
         [](CmpRun& run, const std::string&) { run.from0 = true; },
         "With `--step stat` or `--step delete`: take the names below <dir> from standard "
         "input, each ended by a NUL byte, in place of the operands after <dir>; see `ONE STEP "
         "OF A COMMAND FILE` below."},
    };
    return table;
}

int ZorvcmpMain(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    // Reports go to standard error, once each, as command-line tools say them.
    CmpHost host(err);
    // On a terminal the stage (and the content check's counts) show on one line.
    if (isatty(fileno(err))) host.ProgressLine = err;
    SetHost(&host);
    SetDosMessageStream(nullptr);
    // The host is a local object, so the global pointer to it has to be withdrawn on each of the
    // many returns below. Being declared early, this guard runs after the later locals, among them
    // the connections and the listing, are gone.
    struct HostReset {
        ~HostReset() { SetHost(nullptr); }
    } hostReset;

    ReadNationalSettings(App());
    // A command-line tool deletes as rm does, unless asked for the Trash.
    App().DeleteToTrash = 0;
    CmpRun run;
    // Tested apart from the progress line above: the listing and the messages can go to different
    // places, one to a terminal and the other to a file.
    run.terminal = isatty(fileno(out)) != 0;
    bool answered = false;
    bool usageError = !ParseOptions(argc, argv, run, out, err, answered);
    if (answered) return AnswerStatus(out, err);
    // One step of a command file compares nothing.
    if (!usageError && run.step) return RunStep(run, out, err);
    // A step given together with `--list-side` has already returned above. Both modes come before
    // the operand checks, which apply to comparisons only.
    if (!usageError && run.listSide) {
        const int listed = ListSide(run, out, err);
        // A folder that could not be read leaves the listing short: its
        // reader must not take it for the whole side.
        const bool troubled = !host.Reports().empty() || !host.Boxes().empty();
        // Only a success is turned into trouble; a failure status from ListSide is passed on as it
        // is.
        return listed == kCmpAllAlike && troubled ? kCmpTrouble : listed;
    }
    // Read after the scan, since `-1` sets it; it decides how many operands are needed and whether
    // the right side is resolved.
    const bool single = App().SingleDirMode != 0;
    if (!usageError) {
        // One operand is required with `-1`, two without. The tests form a chain, so one message
        // at most is printed, and all are skipped when the scan has already complained.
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
    // All usage errors meet here with their messages written, and no side has been touched yet.
    if (usageError) {
        UsageLine(err);
        std::fprintf(err, "Try 'zorvcmp --help' for more information.\n");
        return kCmpTrouble;
    }
    // Declared outside the loop because the connections have to last through the whole pass, not
    // only while the sides are resolved.
    RemoteRun remote;
    for (Side side : kSides) {
        // Leaves the loop rather than skipping a turn, which relies on the left side coming first
        // in kSides. With `-1` run.dirs has one entry, so reading the right one would run past its
        // end.
        if (side == Side::Right && single) break;
        const std::string& arg = run.dirs[Index(side)];
        const bool ok = LooksRemote(arg) ? ResolveRemoteSide(side, arg, run, remote, err)
                                         : ResolveSide(side, arg, err);
        // The first side that fails ends the run, so a bad left side means the right one is
        // neither checked nor connected.
        if (!ok) return kCmpTrouble;
    }
    // Filled in only when no filter option was given; a filter chosen during the scan stays.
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
    // Set up before the pass starts, so that it is there for the first rows. With steps waiting
    // the optional stays empty, and WriteListing writes the rows once those steps are done.
    if (run.afterFill.empty()) streamed.emplace(run, out);
    if (!StartDirectoryProcessing()) return kCmpTrouble;
    // The done count and the reports are read only after this wait; before it the workers could
    // still be adding to them.
    WaitForWorkers();
    host.EndProgressLine();
    const bool filled = host.ProcessingDoneCount() > 0;
    // A side that could not be loaded (its report said why) gives no rows at all.
    if (!filled) return kCmpTrouble;

    // A step that returns 0 or more ends the run with that status and no listing follows. A
    // negative value means go on to the next step.
    for (auto& step : run.afterFill) {
        int status = step(run);
        if (status >= 0) return status;
    }

    bool allAlike = true;
    // Two results come back: the status says whether the writing worked, with kCmpAllAlike
    // standing for success, and allAlike says what the rows showed. A failed write is returned
    // first, ahead of any difference.
    int status = streamed ? streamed->Finish(err, allAlike) : WriteListing(run, out, err, allAlike);
    if (status != kCmpAllAlike) return status;

    // Trouble outranks the comparison: if the rows differ and one folder could not be read, the
    // status is kCmpTrouble, not kCmpDifferent, since the rows may be incomplete.
    bool troubled = run.trouble || !host.Reports().empty() || !host.Boxes().empty();
    if (troubled) return kCmpTrouble;
    return allAlike ? kCmpAllAlike : kCmpDifferent;
}

}  // namespace zv
