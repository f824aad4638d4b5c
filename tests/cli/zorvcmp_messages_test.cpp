// zorvcmp's messages: what each kind of report becomes, and a real run that
// says each failure once, in that form, and no question it answered.

#include "cli/zorvcmp_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/zorvcmp_fixture.h"

namespace zv::test {
namespace {

TEST(ZorvcmpMessages, EveryKindOfReportSaysItsPathFirstAndItsReason) {
    struct Case {
        const char* name;
        std::string subject;  // a report, or a system error's text
        std::string reason;   // the system's message: a system error
        std::string said;
    };
    const std::vector<Case> cases = {
        {"system error on a path", "/d/x.txt", "Permission denied", "/d/x.txt: Permission denied"},
        {"a directory's search mask", "/d/sub/*", "Permission denied",
         "/d/sub/: Permission denied"},
        {"long path keeps its reason", "/" + std::string(300, 'n') + "/f", "File name too long",
         "/" + std::string(300, 'n') + "/f: File name too long"},
        {"the question is left out",
         "Problem opening file '/o/x.cmd'.  Do you want to specify another?",
         "Read-only file system", "/o/x.cmd: Problem opening file: Read-only file system"},
        {"what a path meets", "/d/a: a link on its path is not followed", "Permission denied",
         "/d/a: a link on its path is not followed: Permission denied"},
        {"error report with its code",
         "*Error 5(0x5) in zorvdisk at line 169-Problem creating directory /r/d", "",
         "/r/d: Problem creating directory: Permission denied"},
        {"error report without text", "*Error 112(0x70) in zorvdisk at line 147-", "",
         "No space left on device"},
        {"warning with a quoted name",
         "!Warning 0(0x0) in gencmd at line 181-Problem opening command file 'x.cmd': No space "
         "left on device",
         "", "x.cmd: Problem opening command file: No space left on device"},
        {"a note",
         "Snapshot file '/s/w.zvl' either does not exist or has an invalid internal format...", "",
         "/s/w.zvl: Snapshot file either does not exist or has an invalid internal format"},
        {"a path inside the sentence",
         "!Warning 0(0x0) in cnrfuncs at line 326-Cannot compare the contents of /l/p: it is a "
         "FIFO",
         "", "/l/p: Cannot compare the contents: it is a FIFO"},
        // The side first already; what ssh or the remote said is kept whole.
        {"a remote side", "me@h:/s/: cannot be listed: find: '.': Permission denied", "",
         "me@h:/s/: cannot be listed: find: '.': Permission denied"},
        {"a remote side's listing",
         "h:/s/: the listing is malformed at entry 3: a '.' or '..' component ('a/../b')", "",
         "h:/s/: the listing is malformed at entry 3: a '.' or '..' component ('a/../b')"},
        {"no path",
         "!Warning 0(0x0) in cnrfuncs at line 90-Skipped 2 rows whose files changed: a, b", "",
         "Skipped 2 rows whose files changed: a, b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string said = c.reason.empty() ? CmpReportMessage(c.subject)
                                                  : CmpSystemErrorMessage(c.subject, c.reason);
        EXPECT_EQ(said, c.said);
    }
}

class ZorvcmpMessagesRun : public ZorvcmpFixture {};

// A copy that meets a file where its directory should be, with and without
// a command file that exists: each failure said once, on standard error,
// nothing of the internal form, and the question -Y answered not at all.
TEST_F(ZorvcmpMessagesRun, EachFailureOnceAndNoAnsweredQuestion) {
    tmp.Write("L/a", "a");
    tmp.Write("L/d/f", "x");
    tmp.Write("R/d", "a file, not a directory");
    CapturedRun copied = Run({"-R", "-K", "4220", L, R});
    EXPECT_EQ(copied.status, 2);
    EXPECT_EQ(copied.err, "zorvcmp: " + R + "d: Problem creating directory\n");
    EXPECT_EQ(copied.out.find("szMsg"), std::string::npos) << copied.out;

    tmp.Write("old.cmd", "keep");
    CapturedRun replaced = Run({"-R", "-K", "4220", "-E", "old.cmd", "-Y", L, R});
    EXPECT_EQ(replaced.status, 1) << replaced.err;
    EXPECT_EQ(replaced.err, "");
    CapturedRun kept = Run({"-R", "-K", "4220", "-E", "old.cmd", L, R});
    EXPECT_EQ(kept.status, 2);
    EXPECT_EQ(kept.err, "zorvcmp: old.cmd exists; give -Y to replace it\n");
    for (const CapturedRun* r : {&copied, &replaced, &kept}) {
        EXPECT_EQ(r->err.find("?"), std::string::npos) << r->err;
        EXPECT_EQ(r->err.find("DOS API"), std::string::npos) << r->err;
    }
}

}  // namespace
}  // namespace zv::test
