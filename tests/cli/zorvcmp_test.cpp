// zorvcmp run as the real program, as a script would run it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/zorvcmp_fixture.h"
#include "core/date_time.h"
#include "files/snapshot_file.h"
#include "model/file_entry.h"
#include "support/captured_run.h"
#include "support/child_wait.h"
#include "support/programs.h"
#include "support/temp_dir.h"

namespace zv::test {
namespace {

using Result = CapturedRun;

class ZorvcmpTest : public ZorvcmpFixture {
protected:
    void SetUp() override {
        ZorvcmpFixture::SetUp();
        tmp.Write("L/a.txt", "same");
        tmp.Write("R/A.TXT", "same");
        tmp.Write("L/b.txt", "longer");
        tmp.Write("R/b.txt", "short");
        tmp.Write("L/n.c", "n");
        tmp.Write("R/n.c", "n");
        tmp.Write("L/only-left", "l");
        tmp.Write("R/only-right", "r");
        tmp.Write("R/sub/deep.txt", "d");
        tmp.MkDir("L/sub");
        for (const char* f : {"L/a.txt", "R/A.TXT", "L/b.txt", "R/b.txt", "R/n.c", "L/only-left",
                              "R/only-right", "R/sub/deep.txt"}) {
            tmp.SetMTime(f, 2024, 3, 1, 10, 0, 4);
        }
        tmp.SetMTime("L/n.c", 2024, 3, 2, 9, 30, 0);
    }
};

// Rows come in name order across both sides, not grouped by category. A one-sided row keeps its
// empty field, so there are two tabs in every line: after the name for the left, before it for the
// right. Nothing from sub is listed without -R.
TEST_F(ZorvcmpTest, ListsEveryRowInOrder) {
    Result r = Run({L, R});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out,
              "alike\ta.txt\tA.TXT\n"
              "size\tb.txt\tb.txt\n"
              "newer\tn.c\tn.c\n"
              "unique\tonly-left\t\n"
              "unique\t\tonly-right\n");
    EXPECT_EQ(r.err, "");
}

// The status follows the rows shown, not the whole trees: with -A the differing files are filtered
// out and the answer is 0, and a listing with no rows is 0 as well. One differing row is enough
// for 1.
TEST_F(ZorvcmpTest, FiltersAndExitStatus) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string out;
        int status;
    };
    const std::vector<Case> cases = {
        {"alike only", {"-A"}, "alike\ta.txt\tA.TXT\n", 0},
        {"modified", {"-m"}, "size\tb.txt\tb.txt\nnewer\tn.c\tn.c\n", 1},
        {"unique", {"-U"}, "unique\tonly-left\t\nunique\t\tonly-right\n", 1},
        {"different", {"-D", "-X", "only*,n.*"}, "size\tb.txt\tb.txt\n", 1},
        {"include masks", {"-I", "a*"}, "alike\ta.txt\tA.TXT\n", 0},
        {"nothing shown", {"-A", "-I", "zz*"}, "", 0},
        {"subdirectories",
         {"-RU"},
         "unique\tonly-left\t\nunique\t\tonly-right\nunique\t\tsub/deep.txt\n",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = RunOnSides(c.options);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.status) << r.err;
    }
}

TEST_F(ZorvcmpTest, WideAndTotals) {
    tmp.SetXattr("L/a.txt", "user.colour", "blue");
    Result r = Run({"-W", "-T", "-I", "a.txt,n.c", L, R});
    // The EA size column shows half the list figure (4 + 9 + 6 + 4, rounded up to 24).
    EXPECT_EQ(r.out,
              "attributes\ta.txt\tA.TXT\t4\t03/01/2024\t10:00:04\t12\t4\t03/01/2024\t10:00:04\t0\n"
              "newer\tn.c\tn.c\t1\t03/02/2024\t09:30:00\t0\t1\t03/01/2024\t10:00:04\t0\n"
              "# left 2 files 5 bytes, right 2 files 5 bytes; newer 1 older 0 size 0 "
              "attributes 1 alike 0 unique 0\n");
    EXPECT_EQ(r.status, 1) << r.err;
}

TEST_F(ZorvcmpTest, OneDirectory) {
    // With a single side there is nothing to pair with, so its files are all unique and the status
    // is 1. only-left has no dot and is listed under *.* too.
    Result r = Run({"-1", L + "*.*"});
    EXPECT_EQ(r.out, "unique\ta.txt\t\nunique\tb.txt\t\nunique\tn.c\t\nunique\tonly-left\t\n");
    EXPECT_EQ(r.status, 1) << r.err;
}

TEST_F(ZorvcmpTest, SnapshotInPlaceOfADirectory) {
    std::string snap = tmp.Path("right.zvl");
    std::FILE* f = std::fopen(snap.c_str(), "wb");
    ASSERT_TRUE(WriteSnapshotHeader(f, "week 1", "/old/place/"));
    FileEntry e;
    e.Name = "/old/place/a.txt";
    e.NameOffset = 11;
    e.Size = 4;
    e.Date = CDate{1, 3, 124};
    e.Time = CTime{10, 0, 2, 0};
    ASSERT_TRUE(WriteSnapshotLine(f, e, false));
    std::fclose(f);
    Result r = Run({"-I", "a.txt", L, snap});
    EXPECT_EQ(r.out, "alike\ta.txt\ta.txt\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(ZorvcmpTest, IncludeList) {
    tmp.Write("list", "N.C\nONLY-RIGHT\n");
    Result r = Run({"-F", tmp.Path("list"), L, R});
    EXPECT_EQ(r.out, "newer\tn.c\tn.c\nunique\t\tonly-right\n");
    EXPECT_EQ(r.status, 1) << r.err;

    // A list that cannot be read is reported and shows nothing.
    r = Run({"-F", tmp.Path("no-list"), L, R});
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("no-list"), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 2);
}

// Output that never reached its reader is no answer a script may trust:
// alike rows only would otherwise answer 0, and so would --help.
TEST_F(ZorvcmpTest, OutputThatCannotBeWrittenIsTrouble) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* errHas;
    };
    const Case cases[] = {
        {"listing", {"-A", L, R}, "cannot write the listing"},
        {"help", {"--help"}, "cannot write"},
        {"version", {"--version"}, "cannot write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Writes to /dev/full fail with "no space left". Output this short may sit in a buffer
        // until the end, so the failure may first show when the program flushes it.
        Result r = Run(c.args, "/dev/full");
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
    }
}

TEST_F(ZorvcmpTest, AFileNamedLikeTheErrorLogIsCompared) {
    tmp.Write("L/ZORVALEN.ERR", "x");
    Result r = Run({"-U", "-I", "Z*", L, R});
    EXPECT_EQ(r.out, "unique\tZORVALEN.ERR\t\n");
    EXPECT_EQ(r.status, 1) << r.err;
}

TEST_F(ZorvcmpTest, NamesThatWouldBreakTheFieldsAreEscaped) {
    tmp.Write("L/tab\there", "x");
    tmp.Write("L/back\\slash", "x");
    // Names are looked through eight bytes at a time: a character to escape
    // in the first, at the end of a word, in the second and in the tail.
    tmp.Write("L/b234567\\", "x");
    tmp.Write("L/t2345678\tx", "x");
    tmp.Write("L/t23456789abcdef\r", "x");
    Result r = Run({"-U", "-I", "t*,b*", L, R});
    EXPECT_EQ(r.out,
              "unique\tb234567\\\\\t\n"
              "unique\tback\\\\slash\t\n"
              "unique\tt2345678\\tx\t\n"
              "unique\tt23456789abcdef\\r\t\n"
              "unique\ttab\\there\t\n");
}

// Every letter has a long name that does the same; --help and --version
// answer on standard output; unknown options are usage errors.
TEST_F(ZorvcmpTest, LongOptions) {
    // An empty outHas or errHas is found in any text and so checks nothing; those cases rest on
    // the status and the other string. Options may follow the names, an abbreviation works as long
    // as it fits one option, and "--" ends the options.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* outHas;
        const char* errHas;
    };
    const std::vector<Case> cases = {
        {"recursive", {"--recursive", "--unique", L, R}, 1, "\tsub/deep.txt\n", ""},
        {"letters still work", {"-R", "-U", L, R}, 1, "\tsub/deep.txt\n", ""},
        {"after the names", {L, R, "--alike"}, 0, "alike\ta.txt\tA.TXT\n", ""},
        {"with an argument", {"--include=b*", "--totals", L, R}, 1, "size\tb.txt", ""},
        {"argument as next word", {"--exclude", "*", "--totals", L, R}, 0, "# left 0 files", ""},
        {"single", {"--single", "--include", "only*", L}, 1, "unique\tonly-left\t\n", ""},
        {"help", {"--help"}, 0, "--recursive", ""},
        {"version", {"--version"}, 0, "zorvcmp 1.", ""},
        {"unknown long", {"--bogus", L, R}, 2, "", "unrecognized option '--bogus'"},
        {"abbreviated", {"--rec", "--uni", L, R}, 1, "\tsub/deep.txt\n", ""},
        {"ambiguous abbreviation", {"--inc=b*", L, R}, 2, "", "option '--inc=b*' is ambiguous"},
        {"value for a switch",
         {"--recursive=1", L, R},
         2,
         "",
         "option '--recursive' doesn't allow an argument"},
        {"value for an abbreviated switch",
         {"--tot=1", L, R},
         2,
         "",
         "option '--tot' doesn't allow an argument"},
        {"missing argument", {L, R, "--include"}, 2, "", "option '--include' requires"},
        {"double dash ends options", {"--", L, R}, 1, "size\tb.txt", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.out.find(c.outHas), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
        // A usage error must leave standard output empty, so a script reading it never takes a
        // message for a row.
        if (c.status == 2) {
            EXPECT_EQ(r.out, "");
        }
    }
}

// JSON Lines as strict parsers read them: every line is valid Unicode
// (no lone surrogates, no raw control characters), and every name comes
// back byte for byte: from its string when it is UTF-8, from its base64
// field, which only such names carry, when it is not.
TEST_F(ZorvcmpTest, JsonLinesPassStrictParsersAndGiveEveryNameBack) {
    if (std::system("python3 -c 'import json' && jq --version >/dev/null 2>&1") != 0)
        GTEST_FAIL() << "python3 and jq are needed to read the JSON";
    const std::vector<std::string> names = {"caf\xe9",    "na\xc3\xafve",   "quote\"back\\slash",
                                            "line\nend",  "ctl\x01\x1b",    "over\xc0\xafg",
                                            "c1\xc2\x9b", "sur\xed\xa0\x80"};
    for (const std::string& n : names) tmp.Write("L/" + n, "x");
    tmp.Write("L/sub/x\xff", "12345");
    const std::string jsonPath = tmp.Path("out.json");
    Result r = Run({"--json", "-R", "-T", "--unique", L, R}, jsonPath);
    ASSERT_EQ(r.status, 1) << r.err;
    const std::string script =
        "import base64, json, sys\n"
        "def strict(text):\n"
        "    def pairs(items):\n"
        "        keys = [k for k, _ in items]\n"
        "        assert len(keys) == len(set(keys)), keys\n"
        "        for k, v in items:\n"
        "            for s in [k] + ([v] if isinstance(v, str) else []):\n"
        "                s.encode('utf-8')  # a lone surrogate fails here\n"
        "        return dict(items)\n"
        "    def constant(c): raise ValueError(c)\n"
        "    return json.loads(text, object_pairs_hook=pairs, parse_constant=constant)\n"
        "raw = open(sys.argv[1], 'rb').read()\n"
        "text = raw.decode('utf-8')  # the whole output is UTF-8\n"
        "rows = [strict(l) for l in text.splitlines()]\n"
        "for row in rows[:-1]:\n"
        "    side = row['left'] or row['right']\n"
        "    key = 'left_bytes' if row['left'] else 'right_bytes'\n"
        "    name = side['name'].encode('utf-8')\n"
        "    if key in row:\n"
        "        assert b'\\xef\\xbf\\xbd' in name, row\n"
        "        name = base64.b64decode(row[key], validate=True)\n"
        "    sys.stdout.write(name.hex() + ' ' + str(side['size']) + '\\n')\n";
    tmp.Write("read.py", script);
    const std::string listed = tmp.Path("listed");
    ASSERT_EQ(
        std::system(("python3 " + tmp.Path("read.py") + " " + jsonPath + " > " + listed).c_str()),
        0)
        << Slurp(jsonPath);
    auto hex = [](const std::string& s) {
        static const char* digits = "0123456789abcdef";
        std::string h;
        for (unsigned char c : s) (h += digits[c >> 4]) += digits[c & 15];
        return h;
    };
    const std::string text = Slurp(listed);
    for (const std::string& n : names)
        EXPECT_NE(text.find(hex(n) + " 1\n"), std::string::npos) << n << "\n" << text;
    EXPECT_NE(text.find(hex("sub/x\xff") + " 5\n"), std::string::npos) << text;
    EXPECT_NE(text.find(hex("only-left") + " 1\n"), std::string::npos) << text;
    // Only names that are not UTF-8 carry their bytes.
    const std::string json = Slurp(jsonPath);
    EXPECT_EQ(json.find("\"na\xc3\xafve\", \"size\": 1, \"mtime\""), json.find("na\xc3\xafve") - 1);
    // jq reads every line too (it has no way to give bytes that are not
    // UTF-8 back, which is why the base64 fields are there).
    const std::string viaJq = tmp.Path("jq.out");
    ASSERT_EQ(std::system(
                  ("jq -r 'select(.left_bytes) | .left.name' " + jsonPath + " > " + viaJq).c_str()),
              0);
    EXPECT_NE(Slurp(viaJq).find("sub/x\xef\xbf\xbd\n"), std::string::npos) << Slurp(viaJq);
    ASSERT_EQ(std::system(("jq -e -s 'length == " + std::to_string(names.size() + 5) + "' " +
                           jsonPath + " >/dev/null")
                              .c_str()),
              0)
        << json;
}

// mtime is the file's own instant with the offset in force then: the hour
// that comes twice in autumn shows both offsets, and a year beyond what
// the lists can show is shown as it is.
TEST_F(ZorvcmpTest, JsonTimesAreTheFilesInstants) {
    struct Case {
        const char* name;
        time_t utc;
        const char* mtime;
    };
    const std::vector<Case> cases = {
        {"summer.t", 1729989000, "2024-10-27T02:30:00+02:00"},  // 00:30 UTC
        {"winter.t", 1729992600, "2024-10-27T02:30:00+01:00"},  // 01:30 UTC
        {"odd.t", 1705320001, "2024-01-15T13:00:01+01:00"},     // 12:00:01 UTC
        {"2110.t", 4428388800, "2110-05-01T14:00:00+02:00"},    // 12:00 UTC
    };
    for (const Case& c : cases) tmp.Write(std::string("L/") + c.name, "x");
    for (const Case& c : cases) tmp.SetMTime(std::string("L/") + c.name, c.utc);
    ::setenv("TZ", "Europe/Berlin", 1);
    Result r = Run({"--json", "-1", "-I", "*.t", L});
    ::unsetenv("TZ");
    ASSERT_EQ(r.status, 1) << r.err;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(r.out.find(std::string("\"") + c.name + "\", \"size\": 1, \"mtime\": \"" +
                             c.mtime + "\""),
                  std::string::npos)
            << r.out;
    }
}

// Names with control characters are shown as escapes on a terminal (a name
// must never retitle or clear it), and go out byte for byte into a pipe.
TEST_F(ZorvcmpTest, ControlCharactersAreEscapedOnATerminalOnly) {
    const std::string name = "esc\x1b]0;owned\x07 del\x7f c1\xc2\x9b \xff tab\t";
    tmp.Write("L/" + name, "x");
    tmp.Write("L/caf\xc3\xa9", "x");
    // stdout on a pseudo-terminal, read back through its other end.
    const std::string script =
        "import os, pty, subprocess, sys\n"
        "master, slave = pty.openpty()\n"
        "p = subprocess.Popen(sys.argv[1:], stdout=slave, stderr=subprocess.DEVNULL)\n"
        "os.close(slave)\n"
        "out = b''\n"
        "while True:\n"
        "    try: chunk = os.read(master, 4096)\n"
        "    except OSError: break\n"
        "    if not chunk: break\n"
        "    out += chunk\n"
        "p.wait()\n"
        "sys.stdout.buffer.write(out.replace(b'\\r\\n', b'\\n'))\n";
    tmp.Write("on_terminal.py", script);
    for (const char* format : {"-W", "-0"}) {
        SCOPED_TRACE(format);
        Result shown =
            RunCaptured("/usr/bin/python3", {tmp.Path("on_terminal.py"), program, format, "-1", L},
                        tmp.path(), tmp.path());
        EXPECT_EQ(shown.status, 0) << shown.err;
        EXPECT_NE(shown.out.find("esc\\033]0;owned\\a del\\177 c1\\302\\233 \\377 tab\\t"),
                  std::string::npos)
            << shown.out;
        EXPECT_NE(shown.out.find("caf\xc3\xa9"), std::string::npos) << shown.out;
        EXPECT_EQ(shown.out.find('\x1b'), std::string::npos) << shown.out;
        Result piped = Run({format, "-1", L});
        EXPECT_NE(piped.out.find(format == std::string("-0") ? name : "esc\x1b]0;owned\x07"),
                  std::string::npos)
            << piped.out;
    }
}

// NUL in place of tab and line feed, names as they are.
TEST_F(ZorvcmpTest, NullSeparatedListing) {
    tmp.Write("L/tab\there", "x");
    Result r = Run({"--null", "-U", "-I", "t*,o*", L, R});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out,
              std::string("unique\0only-left\0\0unique\0\0only-right\0unique\0tab\there\0\0", 54));
}

// A reader that goes away (zorvcmp ... | head -1) ends the listing quietly,
// by SIGPIPE as programs in a pipeline do.
TEST_F(ZorvcmpTest, ClosedPipeEndsQuietly) {
    // Far more than a pipe holds, so the writer meets the closed end.
    const std::string longName(200, 'n');
    for (int i = 0; i < 2000; ++i) tmp.Write("L/" + longName + std::to_string(i), "x");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string errPath = tmp.Path("stderr");
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(e, 2);
        close(fds[0]);
        close(fds[1]);
        execl(program.c_str(), program.c_str(), L.c_str(), R.c_str(), nullptr);
        _exit(127);
    }
    close(fds[1]);
    char first[16];
    EXPECT_GT(read(fds[0], first, sizeof first), 0);
    close(fds[0]);
    int ws = 0;
    ASSERT_EQ(test::WaitChild(pid, &ws), pid);
    EXPECT_TRUE(WIFSIGNALED(ws) && WTERMSIG(ws) == SIGPIPE) << ws;
    EXPECT_EQ(Slurp(errPath), "");
}

// Each case must end before anything is listed: status 2, empty standard output and a message
// saying what was wrong. /tmp/ serves as a side that exists, so the reported fault is the only
// one.
TEST_F(ZorvcmpTest, UsageErrors) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, "LEFT is missing"},
        {"right missing", {"/tmp/"}, "RIGHT is missing"},
        {"too many", {"/tmp/", "/tmp/", "/tmp/"}, "too many"},
        {"unknown letter", {"-q", "/tmp/", "/tmp/"}, "illegal option -- q"},
        {"argument missing", {"/tmp/", "/tmp/", "-I"}, "requires an argument -- I"},
        {"no such directory", {"/tmp/", "/no/such/dir/"}, "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = Run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// Run as an unprivileged user (root reads everything): a side that cannot
// be read is refused by name, never compared as something else (such as
// "/"), and entries that cannot be examined make the answer 2.
TEST_F(ZorvcmpTest, WhatCannotBeReadIsRefusedOrReported) {
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
    tmp.Write("snap.zvl", "\"/x/\"\r\n");
    tmp.MkDir("noread");
    tmp.MkDir("nosearch");
    tmp.Write("nosearch/file", "x");
    struct Case {
        const char* name;
        const char* path;  // made unreadable to the user
        mode_t mode;
        std::vector<std::string> args;
        std::string shown;  // named in the message
    };
    const std::vector<Case> cases = {
        {"directory not searchable",
         "nosearch",
         0644,
         {tmp.Path("nosearch/"), R},
         tmp.Path("nosearch/") + ": Permission denied"},
        {"directory not readable",
         "noread",
         0311,
         {L, tmp.Path("noread")},
         tmp.Path("noread") + ": Permission denied"},
        {"snapshot not readable",
         "snap.zvl",
         0600,
         {L, tmp.Path("snap.zvl")},
         tmp.Path("snap.zvl") + ": Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tmp.SetMode(c.path, c.mode);
        Result r = Run(c.args, {}, true);
        tmp.SetMode(c.path, 0755);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "zorvcmp: " + c.shown + "\n");
    }
    tmp.SetMode("snap.zvl", 0644);

    // Below the sides: a subdirectory whose names can be read but not examined.
    tmp.Write("L/sub/hidden.txt", "h");
    tmp.Write("R/sub/hidden.txt", "h");
    tmp.SetMode("L/sub", 0644);
    Result r = Run({"-RU", L, R}, {}, true);
    tmp.SetMode("L/sub", 0755);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("zorvcmp: " + L + "sub/hidden.txt: Permission denied\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("unique\t\tonly-right\n"), std::string::npos) << r.out;
}

TEST_F(ZorvcmpTest, AStarInARealNameIsTakenAsGiven) {
    tmp.Write("L*/a.txt", "same");
    tmp.SetMTime("L*/a.txt", 2024, 3, 1, 10, 0, 4);
    // "L*" names a real directory: that one is compared, not "L".
    Result r = Run({"-1", tmp.Path("L*")});
    EXPECT_EQ(r.out, "unique\ta.txt\t\n");
    EXPECT_EQ(r.status, 1) << r.err;
    // "L*x" names nothing: it is "L" with a mask.
    r = Run({"-1", tmp.Path("L*x")});
    EXPECT_EQ(r.out, "unique\ta.txt\t\nunique\tb.txt\t\nunique\tn.c\t\nunique\tonly-left\t\n");
    EXPECT_EQ(r.status, 1) << r.err;
}

// Same size and date, other bytes: alike by the rules, "content" once read.
// d.txt's dates lie within one two-second count.
TEST_F(ZorvcmpTest, ContentCheckReadsAlikePairs) {
    tmp.Write("L/c.txt", "abcd");
    tmp.Write("R/c.txt", "abce");
    tmp.Write("L/d.txt", "1111");
    tmp.Write("R/d.txt", "2222");
    tmp.SetMTime("L/c.txt", 2024, 3, 1, 10, 0, 4);
    tmp.SetMTime("R/c.txt", 2024, 3, 1, 10, 0, 4);
    tmp.SetMTime("L/d.txt", 2024, 3, 1, 10, 0, 4);
    tmp.SetMTime("R/d.txt", 2024, 3, 1, 10, 0, 5);
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string out;
        int status;
    };
    const std::string content = "content\tc.txt\tc.txt\ncontent\td.txt\td.txt\n";
    const std::vector<Case> cases = {
        {"without the check all three are alike",
         {"-A"},
         "alike\ta.txt\tA.TXT\nalike\tc.txt\tc.txt\nalike\td.txt\td.txt\n",
         0},
        {"alike keeps the same bytes only", {"--content", "-A"}, "alike\ta.txt\tA.TXT\n", 0},
        {"modified shows content",
         {"--content", "-M"},
         "size\tb.txt\tb.txt\n" + content + "newer\tn.c\tn.c\n",
         1},
        {"different shows content",
         {"--content", "--different", "-X", "only*,n.*"},
         "size\tb.txt\tb.txt\n" + content,
         1},
        {"unique shows none", {"--content", "-U", "-I", "?.txt"}, "", 0},
        {"totals count content",
         {"--content", "-T", "-I", "a.txt,c.txt"},
         "alike\ta.txt\tA.TXT\ncontent\tc.txt\tc.txt\n# left 2 files 8 bytes, right 2 files 8 "
         "bytes; newer 0 older 0 size 0 attributes 0 alike 1 unique 0 content 1\n",
         1},
        {"json names the category",
         {"--content", "--json", "-T", "-I", "c.txt"},
         "{\"category\": \"content\", \"left\": {\"name\": \"c.txt\", \"size\": 4, \"mtime\": "
         "\"2024-03-01T10:00:04+00:00\", \"ea_size\": 0, \"attributes\": \"\"}, \"right\": "
         "{\"name\": \"c.txt\", \"size\": 4, \"mtime\": \"2024-03-01T10:00:04+00:00\", "
         "\"ea_size\": "
         "0, \"attributes\": \"\"}}\n{\"totals\": {\"left\": {\"files\": 1, \"bytes\": 4}, "
         "\"right\": {\"files\": 1, \"bytes\": 4}, \"newer\": 0, \"older\": 0, \"size\": 0, "
         "\"attributes\": 0, \"alike\": 0, \"unique\": 0, \"content\": 1}}\n",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = RunOnSides(c.options);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err, "");
    }
}

// By content a copy that did not keep its times is alike; bytes that differ
// keep their dates' word.
TEST_F(ZorvcmpTest, CompareByContentLetsBytesDecide) {
    tmp.Write("L/copied.txt", "same");
    tmp.Write("R/copied.txt", "same");
    tmp.SetMTime("L/copied.txt", 2024, 3, 2, 10, 0, 0);
    tmp.SetMTime("R/copied.txt", 2024, 3, 1, 10, 0, 0);
    const std::vector<std::string> only = {"-I", "copied.txt,n.c,b.txt"};
    auto with = [&](std::vector<std::string> o) {
        o.insert(o.end(), only.begin(), only.end());
        return o;
    };
    Result r = RunOnSides(with({"--compare=time"}));
    EXPECT_EQ(r.out, "size\tb.txt\tb.txt\nnewer\tcopied.txt\tcopied.txt\nnewer\tn.c\tn.c\n");
    r = RunOnSides(with({"--compare=content", "-T"}));
    EXPECT_EQ(r.out,
              "size\tb.txt\tb.txt\nalike\tcopied.txt\tcopied.txt\nalike\tn.c\tn.c\n# left 3 "
              "files 11 bytes, right 3 files 10 bytes; newer 0 older 0 size 1 attributes 0 alike 2 "
              "unique 0 content 0\n");
    EXPECT_EQ(r.err, "");
    r = RunOnSides({"--compare=bytes"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("zorvcmp: --compare bytes: the method must be time or content"),
              std::string::npos)
        << r.err;
}

// A moved row in every listing form: both names, its own word in the totals.
TEST_F(ZorvcmpTest, MovedRowsInEveryListingForm) {
    tmp.Write("ML/old/a.txt", "moved bytes");
    tmp.Write("MR/new/b.txt", "moved bytes");
    tmp.Write("ML/gone", "x");
    for (const char* f : {"ML/old/a.txt", "MR/new/b.txt", "ML/gone"})
        tmp.SetMTime(f, 2024, 3, 1, 10, 0, 0);
    const std::string l = tmp.Path("ML");
    const std::string r = tmp.Path("MR");
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string out;
    };
    const std::string stamp = "11\t03/01/2024\t10:00:00\t0";
    const std::string json =
        "{\"category\": \"moved\", \"left\": {\"name\": \"old/a.txt\", \"size\": 11, \"mtime\": "
        "\"2024-03-01T10:00:00+00:00\", \"ea_size\": 0, \"attributes\": \"\"}, \"right\": "
        "{\"name\": \"new/b.txt\", \"size\": 11, \"mtime\": \"2024-03-01T10:00:00+00:00\", "
        "\"ea_size\": 0, \"attributes\": \"\"}}\n";
    const std::vector<Case> cases = {
        {"plain", {}, "unique\tgone\t\nmoved\told/a.txt\tnew/b.txt\n"},
        {"unique filter", {"-U"}, "unique\tgone\t\nmoved\told/a.txt\tnew/b.txt\n"},
        {"different filter", {"-D", "-X", "gone"}, "moved\told/a.txt\tnew/b.txt\n"},
        {"modified filter", {"-M"}, ""},
        {"wide",
         {"-W", "-X", "gone"},
         "moved\told/a.txt\tnew/b.txt\t" + stamp + "\t" + stamp + "\n"},
        {"json", {"--json", "-X", "gone"}, json},
        {"null", {"-0", "-X", "gone"}, std::string("moved\0old/a.txt\0new/b.txt\0", 26)},
        {"totals",
         {"-T"},
         "unique\tgone\t\nmoved\told/a.txt\tnew/b.txt\n# left 3 files 12 bytes, right 2 files 11 "
         "bytes; newer 0 older 0 size 0 attributes 0 alike 0 unique 1 moved 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"-R", "--moves"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(l);
        args.push_back(r);
        Result res = Run(args);
        EXPECT_EQ(res.out, c.out);
        EXPECT_EQ(res.err, "");
        EXPECT_EQ(res.status, c.out.empty() ? 0 : 1);
    }
}

// -K on a moved row renames the other side's file; Mark newer leaves it.
TEST_F(ZorvcmpTest, ActingOnAMovedRowRenamesInsteadOfCopying) {
    tmp.Write("ML/old/a.txt", "moved bytes");
    tmp.Write("MR/new/b.txt", "moved bytes");
    tmp.SetMTime("ML/old/a.txt", 2024, 3, 2, 10, 0, 0);
    tmp.SetMTime("MR/new/b.txt", 2024, 3, 1, 10, 0, 0);
    const std::string l = tmp.Path("ML");
    const std::string r = tmp.Path("MR");
    Result res = Run({"-R", "--moves", "-K", "4320", l, r});
    EXPECT_EQ(res.status, 1) << res.err;
    EXPECT_TRUE(tmp.Exists("MR/new/b.txt")) << "mark newer leaves moved rows alone";
    // The renamed file keeps its own date: no byte of it was written.
    res = Run({"-R", "--moves", "-K", "4220", l, r});
    EXPECT_EQ(res.status, 1) << res.err;
    EXPECT_EQ(res.out, "newer\told/a.txt\told/a.txt\n");
    EXPECT_FALSE(tmp.Exists("MR/new/b.txt"));
    EXPECT_EQ(tmp.Read("MR/old/a.txt"), "moved bytes");
}

// A FIFO is never opened for reading (that would wait for a writer): the
// pair is reported, shown as content, and the run ends with trouble.
TEST_F(ZorvcmpTest, ContentCheckOfAFifoPairDoesNotHang) {
    tmp.MkFifo("L/pipe");
    tmp.MkFifo("R/pipe");
    for (const char* f : {"L/pipe", "R/pipe"}) tmp.SetMTime(f, 2024, 3, 1, 10, 0, 4);
    Result r = Run({"--content", "-O", "-I", "pipe", L, R});
    EXPECT_EQ(r.out, "content\tpipe\tpipe\n");
    EXPECT_NE(r.err.find(L + "pipe: Cannot compare the contents: it is a FIFO"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.status, 2);
}

}  // namespace
}  // namespace zv::test
