#include "files/command_script.h"

namespace zv::script {

namespace {

constexpr const char* kDiskVar[2] = {"LeftDisk", "RightDisk"};
constexpr const char* kSideVar[2] = {"LeftSide", "RightSide"};

// Shell functions every step starts with. No path is ever part of the
// program text: the paths arrive as positional parameters ($1 the file,
// $2 the target of a copy or move, $3 "overwrite" or empty, $4 and $5 the
// two sides' directories), quoted by ShellQuote, so nothing in a name is
// expanded or run. A directory on a step's path below its side's directory
// that is (or became since the file was written) a symbolic link is not
// followed: the step is refused, as acting directly refuses it. The checks are
// those of acting directly: a missing file, a directory where a file was
// listed, a target that is the file itself, a read-only target or file to
// delete (refused unless the overwrite answer was given, whatever the user
// running the script may do). A copy is built in a new directory beside the
// target and renamed over it, so a failed copy leaves the old target as it
// was; cp -R -P recreates links and special files instead of reading them.
// --preserve=all keeps mode, times, extended attributes and (where the user
// may) the owner, as acting does, but unlike --preserve=xattr it does not
// fail on a target file system that holds no extended attributes.
constexpr const char* kShellFunctions[] = {
    R"sh(fail() { printf "zorvalen: %s: %s\n" "$1" "$2" >&2; exit 1; };)sh",
    R"sh(beneath() { rest=${1#"$2"}; other=${1#"$3"}; test ${#other} -ge ${#rest} || rest=$other;)sh"
    R"sh( at=${1%"$rest"}; while case $rest in */*) true;; *) false;; esac; do at=$at${rest%%/*};)sh"
    R"sh( rest=${rest#*/}; ! test -L "$at" || fail "$at" "a link on its path is not followed";)sh"
    R"sh( at=$at/; done; };)sh",
    R"sh(there() { test -e "$1" || test -L "$1"; };)sh",
    R"sh(isdir() { test -d "$1" && ! test -L "$1"; };)sh",
    R"sh(locked() { ! test -L "$1" && case $(stat -c %A -- "$1") in ??w*) false;; *) true;; esac; };)sh",
    R"sh(same() { test "$(stat -c %d:%i -- "$1")" = "$(stat -c %d:%i -- "$2")"; };)sh",
    R"sh(from() { there "$1" || fail "$1" "no such file"; ! isdir "$1" || fail "$1" "is a directory"; };)sh",
    R"sh(onto() { if there "$2"; then ! isdir "$2" || fail "$2" "is a directory";)sh"
    R"sh( ! same "$1" "$2" || fail "$2" "is the file itself";)sh"
    R"sh( test "$3" = overwrite || ! locked "$2" || fail "$2" "is read-only; not replaced"; fi;)sh"
    R"sh( dir=${2%/*}; dir=${dir:-/}; mkdir -p -- "$dir" || exit 1; };)sh",
    R"sh(copy() { work=$(mktemp -d -p "$dir" -- .zv-XXXXXXXX) || exit 1;)sh"
    R"sh( trap "rm -rf -- \"\$work\"" EXIT; trap "exit 1" HUP INT TERM;)sh"
    R"sh( cp -R -P --preserve=all -- "$1" "$work/f" && mv -f -T -- "$work/f" "$2"; };)sh",
    // On the disk before its source goes: the copied file (when it is one)
    // and its directory; where the file system takes no single sync, all.
    R"sh(durable() { set -- "$1" "${1%/*}"; if test -f "$1" && ! test -L "$1"; then)sh"
    R"sh( sync -- "$1" "${2:-/}"; else sync -- "${2:-/}"; fi 2>/dev/null || sync; };)sh",
};

// The three steps. A move within one file system is a rename; across file
// systems it is the copy above, and the source goes only once the copy is
// in place and on the disk. A delete that ends a move made of copy and
// delete is given the copy's target ($2), which it makes durable first.
constexpr const char* kCopyProgram = R"sh(beneath "$1" "$4" "$5"; beneath "$2" "$4" "$5";)sh"
                                     R"sh( from "$1"; onto "$1" "$2" "$3"; copy "$1" "$2")sh";
constexpr const char* kMoveProgram =
    R"sh(beneath "$1" "$4" "$5"; beneath "$2" "$4" "$5"; from "$1"; onto "$1" "$2" "$3";)sh"
    R"sh( if test "$(stat -c %d -- "$1")" = "$(stat -c %d -- "$dir")"; then mv -f -T -- "$1" "$2";)sh"
    R"sh( else copy "$1" "$2" && durable "$2" && rm -f -- "$1"; fi)sh";
constexpr const char* kDeleteProgram =
    R"sh(beneath "$1" "$4" "$5"; there "$1" || fail "$1" "no such file";)sh"
    R"sh( ! isdir "$1" || fail "$1" "is a directory";)sh"
    R"sh( test "$3" = overwrite || ! locked "$1" || fail "$1" "is read-only; not deleted";)sh"
    R"sh( test -z "$2" || durable "$2"; rm -f -- "$1")sh";

// The REXX routines the steps call. Run hands one step to the shell and
// keeps count of what failed; a copy that failed keeps its source from
// being deleted by a later step (a move carried out as copy and delete),
// and one that succeeded is made durable before that step deletes.
constexpr const char* kRoutines =
    "Signal Steps\n"
    "\n"
    "/* One argument for /bin/sh, byte for byte: single quotes, each ' as '\\'' */\n"
    "ShellQuote: Procedure\n"
    "  Return \"'\" || Changestr(\"'\", Arg(1), \"'\\''\") || \"'\"\n"
    "\n"
    "Copy: Procedure Expose Failed Kept. Copied. ShellCopy LeftSide RightSide\n"
    "  Parse Arg source, target, how\n"
    "  If Run(ShellCopy, 'copy', source, target, how) Then Copied.source = target\n"
    "  Else Kept.source = 1\n"
    "  Return\n"
    "\n"
    "Move: Procedure Expose Failed ShellMove LeftSide RightSide\n"
    "  Parse Arg source, target, how\n"
    "  Call Run ShellMove, 'move', source, target, how\n"
    "  Return\n"
    "\n"
    "Del: Procedure Expose Failed Kept. Copied. ShellDel LeftSide RightSide\n"
    "  Parse Arg path, how\n"
    "  If Kept.path Then Do\n"
    "    Call LineOut '<stderr>', 'zorvalen:' path': kept, because its copy failed'\n"
    "    Failed = Failed + 1\n"
    "    Return\n"
    "  End\n"
    "  Call Run ShellDel, 'del', path, Copied.path, how\n"
    "  Return\n"
    "\n"
    "Run: Procedure Expose Failed LeftSide RightSide\n"
    "  Parse Arg program, word, first, second, how\n"
    "  Trace Off\n"
    "  Address System 'set --' ShellQuote(first) ShellQuote(second) ShellQuote(how),\n"
    "    ShellQuote(LeftSide) ShellQuote(RightSide)';' program\n"
    "  If rc = 0 Then Return 1\n"
    "  Failed = Failed + 1\n"
    "  text = 'zorvalen: not done:' word first\n"
    "  If second \\== '' & word \\== 'del' Then text = text '->' second\n"
    "  Call LineOut '<stderr>', text\n"
    "  Return 0\n"
    "\n"
    "Finish: Procedure Expose Failed\n"
    "  If Failed = 0 Then Exit 0\n"
    "  Call LineOut '<stderr>', 'zorvalen:' Failed 'step(s) not done'\n"
    "  Exit 1\n"
    "\n"
    "Steps:\n"
    "Do\n";

std::string PathArgument(const std::string& below, Side side) {
    return std::string(kDiskVar[Index(side)]) + " || " + RexxLiteral(below);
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

std::string Opening(const PerSide<std::string>& roots, const PerSide<std::string>& sides) {
    // Parse Arg keeps the roots' letter case; a root given without its
    // trailing '/' gets one.
    std::string text = "/* Created by Zorvalen to perform deferred actions */\n";
    text += "Parse Arg LeftDisk RightDisk\n";
    for (Side side : kSides) {
        std::string var = kDiskVar[Index(side)];
        text += "If " + var + " = '' Then\n";
        text += "  " + var + " = " + RexxLiteral(roots[side]) + "\n";
        text += "Else\n";
        text += "  " + var + " = Strip(" + var + ", 'T', '/')'/'\n";
    }
    // Where each side's directory is under its root: the steps refuse a link
    // below it.
    for (Side side : kSides) {
        text += std::string(kSideVar[Index(side)]) + " = " + PathArgument(sides[side], side) + "\n";
    }
    text += "Failed = 0\n";
    text += "Kept. = 0\n";
    text += "Copied. = ''\n";
    text += "Shell = ''\n";
    for (const char* function : kShellFunctions) {
        text += "Shell = Shell " + RexxLiteral(function) + "\n";
    }
    text += "ShellCopy = Shell " + RexxLiteral(kCopyProgram) + "\n";
    text += "ShellMove = Shell " + RexxLiteral(kMoveProgram) + "\n";
    text += "ShellDel = Shell " + RexxLiteral(kDeleteProgram) + "\n";
    text += kRoutines;
    return text;
}

std::string StepLine(CommandWord word, const std::string& first, Side firstSide,
                     const std::string& second, Side secondSide, bool overwrite) {
    std::string line = "  Call ";
    switch (word) {
        case CommandWord::Copy:
            line += "Copy ";
            break;
        case CommandWord::Move:
            line += "Move ";
            break;
        case CommandWord::Delete:
            line += "Del ";
            break;
    }
    line += PathArgument(first, firstSide);
    if (word != CommandWord::Delete) line += ", " + PathArgument(second, secondSide);
    if (overwrite) line += ", 'overwrite'";
    line += "\n";
    return line;
}

std::string Closing() {
    return "  Call Finish\nEnd\n";
}

}  // namespace zv::script
