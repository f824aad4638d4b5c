#include "files/command_file.h"

#include <cstdio>
#include <mutex>

#include "core/app_state.h"
#include "core/platform/files.h"
#include "core/report.h"

namespace zv {

namespace {
constexpr const char* kModule = "gencmd";

// The variable that holds each side's root while the script runs, and the
// function that quotes a path for /bin/sh. The shell gets every path inside
// single quotes (an apostrophe becomes '\''), so that $(...), backquotes,
// $VAR, quotes, backslashes and blanks reach the command as they are.
constexpr const char* kDiskVar[2] = {"LeftDisk", "RightDisk"};
constexpr const char* kQuoteFunction = "ShellQuote";

struct OpenFile {
    std::mutex mutex;  // one line at a time reaches the file
    std::FILE* out = nullptr;
    PerSide<std::string> roots;
};

OpenFile& File() {
    static OpenFile file;
    return file;
}

const char* WordText(CommandWord word) {
    switch (word) {
        case CommandWord::Copy:
            return "cp -p --preserve=xattr --";
        case CommandWord::Move:
            return "mv --";
        case CommandWord::Delete:
            return "rm -f --";
    }
    return "";
}

// The part of `path` below the side's root; the whole path without its
// leading '/' when it does not start with the root (then the root "/" of
// the run is what it is joined to).
std::string BelowRoot(const std::string& path, const std::string& root) {
    if (path.compare(0, root.size(), root) == 0) return path.substr(root.size());
    return path[0] == '/' ? path.substr(1) : path;
}

std::string PathArgument(const std::string& path, Side side, const std::string& root) {
    return std::string(kQuoteFunction) + "(" + kDiskVar[Index(side)] + " || " +
           RexxLiteral(BelowRoot(path, root)) + ")";
}

void WriteWhole(std::FILE* out, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
}
}  // namespace

std::string RexxLiteral(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    out += "'";
    return out;
}

bool ChooseOutputFile(const FileDialogRequest& dialog, std::string& name) {
    bool result = true;
    for (;;) {
        if (name.empty() || !result) {
            std::optional<std::string> chosen = Host().ChooseFile(dialog);
            if (!chosen || chosen->empty()) return false;
            name = *chosen;
        }
        fs::Status st = fs::CreateExclusive(name);
        if (st.ok()) return true;
        if (st.rc == fs::ERROR_OPEN_FAILED) {
            std::string text = "File '" + name + "' already exists.  Do you want to overwrite it?";
            return Host().MessageBox(text, kProgramTitle, MB_YESNO | MB_ICONQUESTION) == MBID_YES;
        }
        std::string text = "Problem opening file '" + name + "'.  Do you want to specify another?";
        if (ReportDosError(st.rc, text, MB_YESNO | MB_ICONQUESTION, st.hostErrno) != MBID_YES) {
            return false;
        }
        result = false;
    }
}

bool OpenCommandFile() {
    FileDialogRequest dialog;
    dialog.title = "Generate .CMD file";
    dialog.okText = "~Generate";
    dialog.filter = "*.cmd";
    dialog.forSave = true;
    std::string name;
    if (!ChooseOutputFile(dialog, name)) return false;
    if (!CommandFile::Open(name)) {
        ZV_REPORT(REPORT_ERROR, 0, "Problem opening command file '" + name + "'");
        return false;
    }
    return true;
}

bool CommandFile::Open(const std::string& path) {
    OpenFile& f = File();
    std::lock_guard l(f.mutex);
    if (f.out) std::fclose(f.out);
    f.out = std::fopen(path.c_str(), "we");  // not inherited by programs started meanwhile
    if (!f.out) return false;
    for (Side side : kSides) {
        // A mount point the header could not hold safely gives way to the
        // root; the paths below it are then written whole.
        f.roots[side] = fs::MountPointOf(App().S(side).Dir);
        if (!CanWrite(f.roots[side]) || f.roots[side].front() != '/') f.roots[side] = "/";
    }
    // Parse Arg keeps the roots' letter case; a root given without its
    // trailing '/' gets one.
    std::string header = "/* Created by Zorvalen to perform deferred actions */\n";
    header += "Parse Arg LeftDisk RightDisk\n";
    for (Side side : kSides) {
        std::string var = kDiskVar[Index(side)];
        header += "If " + var + " = '' Then\n";
        header += "  " + var + " = " + RexxLiteral(f.roots[side]) + "\n";
        header += "Else\n";
        header += "  " + var + " = Strip(" + var + ", 'T', '/')'/'\n";
    }
    WriteWhole(f.out, header);
    return true;
}

void CommandFile::Close() {
    OpenFile& f = File();
    std::lock_guard l(f.mutex);
    if (!f.out) return;
    std::string trailer = "Exit 0\n\n";
    trailer += "/* One argument for /bin/sh, byte for byte: single quotes, each ' as '\\'' */\n";
    trailer += std::string(kQuoteFunction) + ": Procedure\n";
    trailer += "  Return \"'\" || Changestr(\"'\", Arg(1), \"'\\''\") || \"'\"\n";
    WriteWhole(f.out, trailer);
    std::fclose(f.out);
    f.out = nullptr;
}

bool CommandFile::IsOpen() {
    OpenFile& f = File();
    std::lock_guard l(f.mutex);
    return f.out != nullptr;
}

bool CommandFile::CanWrite(const std::string& path) {
    return !path.empty() && path.find_first_of(std::string("\n\r\0", 3)) == std::string::npos;
}

bool CommandFile::WriteLine(CommandWord word, const std::string& path1, Side side1,
                            const std::string& path2, Side side2) {
    bool two = word != CommandWord::Delete;
    if (!CanWrite(path1) || (two && !CanWrite(path2))) return false;
    OpenFile& f = File();
    std::lock_guard l(f.mutex);
    if (!f.out) return false;
    std::string line = RexxLiteral(std::string(WordText(word)) + " ") + " || " +
                       PathArgument(path1, side1, f.roots[side1]);
    if (two) line += " || ' ' || " + PathArgument(path2, side2, f.roots[side2]);
    line += "\n";
    WriteWhole(f.out, line);
    return true;
}

}  // namespace zv
