/*
 * Builds the text of a REXX script in memory; nothing here touches a file or runs a step. Opening
 * yields assignments first and the routines after them, and its last line starts a DO group. Each
 * StepLine is then a call inside that group to one of those routines, and Closing ends the group,
 * so the three results must be joined in that order, with Closing last. The C++ side and the REXX
 * text share variable and routine names only by spelling, so a rename has to be made in both.
 */
#include "files/command_script.h"

namespace zv::script {

namespace {

// REXX variables holding the two roots, picked by Index(side). TakeRoots exposes them under
// exactly these names; a REXX Procedure hides every variable it does not expose, so a name changed
// only here would lose the roots given.
constexpr const char* kDiskVar[2] = {"LeftDisk", "RightDisk"};
// REXX variables holding each side's directory with its root in front. Operands compares paths
// with them and takes the longer match: with '/mnt/a/' and '/mnt/a/sub/', the path '/mnt/a/sub/x'
// is split into '/mnt/a/sub/' and 'x'.
constexpr const char* kSideVar[2] = {"LeftSide", "RightSide"};

// What the file says of itself, below its first line.
constexpr const char* kUsage =
    "/* Run it as: rexx FILE [LEFTROOT [RIGHTROOT]]\n"
    "   A root given in place of a side's mount point must be an existing\n"
    "   directory, or nothing is done. A root that holds a blank goes in\n"
    "   double quotes, inside the quotes of the shell:\n"
    "     rexx FILE '\"/media/user/My Disk\"' /mnt/b\n"
    "   (a double quote in such a root is written twice). Each step is\n"
    "   carried out by the program named in Program below, or where that is\n"
    "   not there by zorvcmp on PATH: zorvcmp --step, see zorvcmp(1). */\n";

// The REXX routines. Each step is handed to the program (zorvcmp --step),
// which acts as acting directly does: no link below a side's directory is
// followed, a read-only file is replaced or deleted only with the overwrite
// answer the step carries, a copy takes the target's name only when it is
// complete. No path is ever part of the text /bin/sh reads as a program:
// ShellQuote makes each one argument. A copy that failed keeps its source
// from being deleted by a later step (a move carried out as copy and
// delete), and one that succeeded is put on the disk before that step
// deletes the source.
constexpr const char* kRoutines =
    "Call Ready\n"
    "Signal Steps\n"
    "\n"
    "/* The roots given: words, or in double quotes where they hold a blank */\n"
    "TakeRoots: Procedure Expose LeftDisk RightDisk Given.\n"
    "  Parse Arg rest\n"
    "  Given.0 = 0\n"
    "  Do While Strip(rest) \\== ''\n"
    "    rest = Strip(rest, 'L')\n"
    "    If Left(rest, 1) \\== '\"' Then Parse Var rest root rest\n"
    "    Else Do\n"
    "      root = ''\n"
    "      rest = Substr(rest, 2)\n"
    "      Do Forever\n"
    "        at = Pos('\"', rest)\n"
    "        If at = 0 Then Call Stop 'the root \"'root || rest 'has no closing double quote'\n"
    "        root = root || Left(rest, at - 1)\n"
    "        rest = Substr(rest, at + 1)\n"
    "        If Left(rest, 1) \\== '\"' Then Leave\n"
    "        root = root'\"'\n"
    "        rest = Substr(rest, 2)\n"
    "      End\n"
    "      If Left(rest, 1) \\== ' ' Then\n"
    "        Call Stop 'the root \"'root'\" is followed by' rest 'without a blank'\n"
    "    End\n"
    "    n = Given.0 + 1\n"
    "    Given.n = root\n"
    "    Given.0 = n\n"
    "  End\n"
    "  If Given.0 > 2 Then\n"
    "    Call Stop Given.0 'roots were given; a root that holds a blank goes in double quotes'\n"
    "  Parse Value '' With LeftDisk RightDisk\n"
    "  If Given.0 > 0 Then LeftDisk = Given.1\n"
    "  If Given.0 > 1 Then RightDisk = Given.2\n"
    "  Return\n"
    "\n"
    "/* Before the first step: each root given is a directory, and the program is there */\n"
    "Ready: Procedure Expose Given. Program\n"
    "  Trace Off\n"
    "  Do i = 1 To Given.0\n"
    "    Address System 'test -d' ShellQuote(Given.i)\n"
    "    If rc \\= 0 Then Call Stop 'the root \"'Given.i'\" is not an existing directory'\n"
    "  End\n"
    "  If Program \\== '' Then Do\n"
    "    Address System 'test -f' ShellQuote(Program) '&& test -x' ShellQuote(Program)\n"
    "    If rc = 0 Then Return\n"
    "  End\n"
    "  Address System 'command -v zorvcmp' With Output Stem found.\n"
    "  If rc = 0 & found.0 > 0 Then Do\n"
    "    Program = found.1\n"
    "    Return\n"
    "  End\n"
    "  Call Stop 'the program' Program 'is not there, and no zorvcmp is on PATH'\n"
    "\n"
    "Stop: Procedure\n"
    "  Call LineOut '<stderr>', 'zorvalen:' Arg(1)'; nothing was done'\n"
    "  Exit 1\n"
    "\n"
    "/* One argument for /bin/sh, byte for byte: single quotes, each ' as '\\'' */\n"
    "ShellQuote: Procedure\n"
    "  Return \"'\" || Changestr(\"'\", Arg(1), \"'\\''\") || \"'\"\n"
    "\n"
    "/* A path as the directory of its side and the name below it */\n"
    "Operands: Procedure Expose LeftSide RightSide\n"
    "  Parse Arg path\n"
    "  base = ''\n"
    "  If Left(path, Length(LeftSide)) == LeftSide Then base = LeftSide\n"
    "  If Length(RightSide) > Length(base) & Left(path, Length(RightSide)) == RightSide Then\n"
    "    base = RightSide\n"
    "  If base == '' & Left(path, 1) == '/' Then base = '/'\n"
    "  If base == '' Then base = './'\n"
    "  Return ShellQuote(base) ShellQuote(Strip(Substr(path, Length(base) + 1), 'L', '/'))\n"
    "\n"
    "Copy: Procedure Expose Failed Kept. Copied. Program LeftSide RightSide\n"
    "  Parse Arg source, target, how\n"
    "  If Run('copy', source, target, how) Then Copied.source = target\n"
    "  Else Kept.source = 1\n"
    "  Return\n"
    "\n"
    "Move: Procedure Expose Failed Program LeftSide RightSide\n"
    "  Parse Arg source, target, how\n"
    "  Call Run 'move', source, target, how\n"
    "  Return\n"
    "\n"
    "Del: Procedure Expose Failed Kept. Copied. Program LeftSide RightSide\n"
    "  Parse Arg path, how\n"
    "  If Kept.path Then Do\n"
    "    Call LineOut '<stderr>', 'zorvalen:' path': kept, because its copy failed'\n"
    "    Failed = Failed + 1\n"
    "    Return\n"
    "  End\n"
    "  Call Run 'delete', path, Copied.path, how\n"
    "  Return\n"
    "\n"
    "/* A delete given a second path deletes the source of that copy */\n"
    "Run: Procedure Expose Failed Program LeftSide RightSide\n"
    "  Parse Arg word, first, second, how\n"
    "  Trace Off\n"
    "  command = ShellQuote(Program) '--step' word\n"
    "  If how == 'overwrite' Then command = command '--overwrite'\n"
    "  command = command '--' Operands(first)\n"
    "  If second \\== '' Then command = command Operands(second)\n"
    "  Address System command\n"
    "  If rc = 0 Then Return 1\n"
    "  Failed = Failed + 1\n"
    "  text = 'zorvalen: not done:' word first\n"
    "  If second \\== '' & word \\== 'delete' Then text = text '->' second\n"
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

// Yields a REXX expression, not a finished path: the left side's 'docs/a.txt' becomes LeftDisk ||
// 'docs/a.txt', evaluated when the script runs, so a root given then applies to every step.
std::string PathArgument(const std::string& below, Side side) {
    // No slash is added between the two, so the root variable must end with one. The explicit ||
    // matters too: REXX joins terms separated by a blank with that blank in between.
    return std::string(kDiskVar[Index(side)]) + " || " + RexxLiteral(below);
}

}  // namespace

// Turns it's into 'it''s', and an empty text into ''. Whatever is put behind the result must not
// begin with x, b or an opening parenthesis, since REXX would read a hex string, a binary string
// or a function call.
std::string RexxLiteral(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        // The apostrophe is the only character that needs care: REXX literals have no backslash
        // escapes, so backslashes and double quotes stand for themselves.
        if (c == '\'') out += '\'';
    }
    out += "'";
    return out;
}

// The order of the parts counts: the roots are settled before the side directories built on them,
// and every variable is set before the routines, whose text begins by calling Ready and then jumps
// to the steps.
std::string Opening(const PerSide<std::string>& roots, const PerSide<std::string>& sides,
                    const std::string& program) {
    // The roots keep their letter case; a root given without its trailing
    // '/' gets one.
    std::string text = "/* Created by Zorvalen to perform deferred actions */\n";
    // One REXX comment as a whole. Such comments nest, so an extra comment opener inside the usage
    // text would swallow the code that follows.
    text += kUsage;
    // Arg(1) is everything given after the file name, as one string; TakeRoots splits it and
    // leaves a root that was not given empty.
    text += "Call TakeRoots Arg(1)\n";
    for (Side side : kSides) {
        std::string var = kDiskVar[Index(side)];
        // Each side is decided alone: with a single root given, the left side uses it and the
        // right side keeps its default.
        text += "If " + var + " = '' Then\n";
        text += "  " + var + " = " + RexxLiteral(roots[side]) + "\n";
        text += "Else\n";
        // Strips all trailing slashes before adding one, so '/mnt/b' and '/mnt/b//' both become
        // '/mnt/b/', and '/' stays '/'.
        text += "  " + var + " = Strip(" + var + ", 'T', '/')'/'\n";
    }
    // Where each side's directory is under its root: the steps act below it.
    for (Side side : kSides) {
        // Needs the final root values, hence a second loop after the one that settles them.
        text += std::string(kSideVar[Index(side)]) + " = " + PathArgument(sides[side], side) + "\n";
    }
    // When this is empty or names no executable file, Ready replaces it with the zorvcmp found on
    // PATH.
    text += "Program = " + RexxLiteral(program) + "\n";
    text += "Failed = 0\n";
    // Default for every path: Del uses the entry directly as a condition, which must be 0 or 1 in
    // REXX. Copy sets it to 1 for a source whose copy failed.
    text += "Kept. = 0\n";
    // An empty entry means no earlier copy of that path succeeded, so Del passes no second path
    // on. Entries are found by the full path text, so a copy and its later delete must spell the
    // source alike.
    text += "Copied. = ''\n";
    text += kRoutines;
    return text;
}

// Copying 'a/b' from left to right with the overwrite answer gives: Call Copy LeftDisk || 'a/b',
// RightDisk || 'a/b', 'overwrite'.
std::string StepLine(CommandWord word, const std::string& first, Side firstSide,
                     const std::string& second, Side secondSide, bool overwrite) {
    std::string line = "  Call ";
    // The words written are labels in the routines above; a new CommandWord needs a case here and
    // a routine there, or its line would call nothing by name.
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
    // A delete leaves the second path out altogether instead of passing it empty, because Del
    // expects the overwrite answer as its second argument, while Copy and Move expect it as their
    // third.
    if (word != CommandWord::Delete) line += ", " + PathArgument(second, secondSide);
    // Run compares this word strictly, so its spelling and case must match; without it the step
    // carries no --overwrite.
    if (overwrite) line += ", 'overwrite'";
    line += "\n";
    return line;
}

std::string Closing() {
    // Finish leaves the script itself, with status 0 or 1, so it has to come after the last step.
    // End is not reached when running, but the group is incomplete without it.
    return "  Call Finish\nEnd\n";
}

}  // namespace zv::script
