/*
 * Runs real shell scripts through StartExternalProgram, StartExternalProgramThread and
 * StartWatchedProgram, then checks the arguments the child got, the in-use mark of the row, and
 * the boxes or reports shown. The child answers through files in the temporary directory, which it
 * finds through the environment variables RECORD_OUT and GATE, so these must be set before a
 * start. After a direct call the output can be read at once; a threaded start needs
 * WaitForWorkers, or a pair of named pipes, to put the test and the child in order. Container
 * listeners let a test wait for a change of emphasis or act in the middle of one.
 */
#include "engine/external_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>

#include "core/report.h"
#include "core/worker.h"
#include "engine/engine_state.h"
#include "files/spawn.h"
#include "support/actions_fixture.h"

namespace zv {
namespace {

// Wakes a test when a record's emphasis changes.
class EmphasisWatch : public ContainerListener {
public:
    // The listener is registered as a plain pointer to this object, so the destructor has to clear
    // it before the mutex and the condition variable are destroyed.
    EmphasisWatch() { Cnr().SetListener(this); }
    ~EmphasisWatch() override { Cnr().SetListener(nullptr); }
    void ContainerChanged(Side, ContainerChange, uint32_t, uint32_t) override {
        // Nothing is written under the lock, but it is needed: without it the notification could
        // fall between the waiter's look at its condition and its going to sleep, and the wait
        // would then run to its limit.
        std::lock_guard l(mutex_);
        cond_.notify_all();
    }
    // The condition is tested on entry and after each notification, so a change that came before
    // the call is seen at once. A result of false means it still did not hold after 20 seconds,
    // which fails the test instead of hanging it.
    bool WaitUntil(const std::function<bool()>& done) {
        std::unique_lock l(mutex_);
        return cond_.wait_for(l, std::chrono::seconds(20), done);
    }

private:
    std::mutex mutex_;
    std::condition_variable cond_;
};

class SpawnTest : public test::ActionsTest {
protected:
    void SetUp() override {
        ActionsTest::SetUp();
        tmp.Write("L/left file.txt", "l");
        tmp.Write("R/left file.txt", "r");
        tmp.Write("L/only.txt", "o");
        // ids[0] has a file on each side and ids[1] only a left one. The space in the first name
        // shows up any splitting of a path into words.
        ids =
            AddRows({{"left file.txt", "left file.txt", CAT_NEWER}, {"only.txt", "", CAT_UNIQUE}});
        // Records its arguments, one bracketed per line; with a gate it
        // first says it runs and then waits to be let go.
        tmp.Write("record.sh",
                  "#!/bin/sh\n"
                  "out=\"$RECORD_OUT\"; : > \"$out.tmp\"\n"
                  "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> \"$out.tmp\"; done\n"
                  "mv \"$out.tmp\" \"$out\"\n"
                  "if [ -n \"$GATE\" ]; then echo running > \"$GATE.ready\"; read x < "
                  "\"$GATE.go\"; fi\n");
        // The script builds its list in args.txt.tmp and renames it at the end, so args.txt is
        // complete from the moment it exists.
        tmp.SetMode("record.sh", 0755);
        setenv("RECORD_OUT", tmp.Path("args.txt").c_str(), 1);
        unsetenv("GATE");
    }
    void TearDown() override {
        unsetenv("RECORD_OUT");
        unsetenv("GATE");
        ActionsTest::TearDown();
    }
    ExternalProgramRequest Request(Side side, RecordId record, const std::string& options = "") {
        return {tmp.Path("record.sh"), options, side, record};
    }
    std::vector<test::RowIds> ids;
};

// Quotes in the options group words but nothing is expanded: 'two words' arrives as one argument
// and $(touch P) as plain text. The file of the acting side follows the options, then its partner.
TEST_F(SpawnTest, TheProgramGetsItsOptionsAndBothFilesAsSeparateArguments) {
    StartExternalProgram(Cnr(), Request(Side::Left, ids[0].left, "-x 'two words' \"$(touch P)\""));
    EXPECT_EQ(tmp.Read("args.txt"), "[-x]\n[two words]\n[$(touch P)]\n[" + L("left file.txt") +
                                        "]\n[" + R("left file.txt") + "]\n");
    EXPECT_FALSE(tmp.Exists("P"));
    EXPECT_EQ(Cnr().QueryEmphasis(ids[0].left) & CRA_INUSE, 0u);
}

// The editor and the comparison program run here: a row with a file on
// another machine starts neither, from either side.
TEST_F(SpawnTest, AFileOnAnotherMachineStartsNoProgram) {
    // A directory with a host and a colon makes the right file of the row remote. Started from the
    // left half and then from the right, the program must stay unstarted, with one report that
    // names the right file each time.
    App().S(Side::Right).Dir = "backup1:/srv/";
    const std::vector<test::RowIds> remote = AddRows({{"a.txt", "a.txt", CAT_NEWER}});
    for (Side side : kSides) {
        host.ClearLog();
        StartExternalProgram(Cnr(),
                             Request(side, side == Side::Left ? remote[0].left : remote[0].right));
        EXPECT_FALSE(tmp.Exists("args.txt"));
        ASSERT_EQ(host.Reports().size(), 1u);
        EXPECT_NE(host.Reports()[0].first.find("backup1:/srv/a.txt: a file on another machine"),
                  std::string::npos)
            << host.Reports()[0].first;
    }
}

// An ignored signal stays ignored across exec, so the child would inherit this program's setting
// unless SIGPIPE is put back to its default for it.
TEST_F(SpawnTest, TheProgramStartsWithTheDefaultSigpipe) {
    SuppressHardErrors();  // this program ignores SIGPIPE
    tmp.Write("sig.sh", "#!/bin/sh\ngrep '^SigIgn:' /proc/$$/status > \"$RECORD_OUT\"\n");
    tmp.SetMode("sig.sh", 0755);
    StartExternalProgram(Cnr(), {tmp.Path("sig.sh"), "", Side::Left, ids[1].left});
    std::string line = tmp.Read("args.txt");
    ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
    // SigIgn is a hexadecimal mask in which signal n has bit n - 1. SIGPIPE is 13 on Linux, so the
    // bit tested is 1 << 12, or 0x1000.
    unsigned long long ignored = std::stoull(line.substr(7), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << line;
}

TEST_F(SpawnTest, FromTheRightTheRightFileComesFirst) {
    StartExternalProgram(Cnr(), Request(Side::Right, ids[0].right));
    EXPECT_EQ(tmp.Read("args.txt"), "[" + R("left file.txt") + "]\n[" + L("left file.txt") + "]\n");
}

TEST_F(SpawnTest, AOneSidedRowPassesOnlyItsOwnFile) {
    StartExternalProgram(Cnr(), Request(Side::Left, ids[1].left));
    EXPECT_EQ(tmp.Read("args.txt"), "[" + L("only.txt") + "]\n");
    // From its blank half (Compare on the popup of that side) only the file
    // that exists is named.
    StartExternalProgram(Cnr(), Request(Side::Right, ids[1].right));
    EXPECT_EQ(tmp.Read("args.txt"), "[" + L("only.txt") + "]\n");
}

TEST_F(SpawnTest, AProgramThatCannotStartOffersRetryAndCancel) {
    // Selected beforehand, so that the last check shows the selection being taken off even though
    // no program ran. Retry makes a second attempt, which fails too and brings the second box;
    // Cancel ends the loop.
    Cnr().SetEmphasis(Side::Left, ids[0].left, CRA_SELECTED, true);
    host.QueueBoxAnswer(MBID_RETRY);
    host.QueueBoxAnswer(MBID_CANCEL);
    ExternalProgramRequest r{tmp.Path("no such program"), "", Side::Left, ids[0].left};
    StartExternalProgram(Cnr(), r);
    auto boxes = host.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text.rfind("Problem starting " + tmp.Path("no such program"), 0), 0u)
        << boxes[0].text;
    EXPECT_EQ(boxes[0].style, MB_RETRYCANCEL | MB_WARNING);
    EXPECT_EQ(Cnr().QueryEmphasis(ids[0].left) & (CRA_INUSE | CRA_SELECTED), 0u);
}

// Reads the ready pipe of a gated run: returns once that child is running.
// Opened without blocking and polled with a limit, so a child that never
// starts fails the test instead of hanging it.
void AwaitRunning(const std::string& gate) {
    int fd = open((gate + ".ready").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    pollfd p{fd, POLLIN, 0};
    int ready;
    // A signal can interrupt poll, in which case the wait starts over with its full minute.
    do {
        ready = poll(&p, 1, 60000);
    } while (ready < 0 && errno == EINTR);
    EXPECT_EQ(ready, 1) << "the gated program did not start";
    char buf[16];
    if (ready == 1) {
        // A writer that closes without writing also makes poll return 1, so only a read of more
        // than zero bytes proves that the script spoke.
        EXPECT_GT(read(fd, buf, sizeof buf), 0);
    }
    close(fd);
}

void Release(const std::string& gate) {
    // Opening a pipe for writing blocks until the script opens its end for reading, so it does not
    // matter whether the script has reached its read yet.
    int fd = open((gate + ".go").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, "go\n", 3), 3);
    close(fd);
}

TEST_F(SpawnTest, EachRowStaysInUseUntilItsOwnProgramEnds) {
    EmphasisWatch watch;
    for (const char* g : {"A", "B"}) {
        tmp.MkFifo(std::string(g) + ".ready");
        tmp.MkFifo(std::string(g) + ".go");
    }
    setenv("GATE", tmp.Path("A").c_str(), 1);
    ASSERT_TRUE(StartExternalProgramThread(Request(Side::Left, ids[0].left)));
    AwaitRunning(tmp.Path("A"));
    // The child takes GATE from the environment at its start. It may change only after the first
    // script has said it runs; any earlier, that script could pick up the gate of the second.
    setenv("GATE", tmp.Path("B").c_str(), 1);
    ASSERT_TRUE(StartExternalProgramThread(Request(Side::Left, ids[1].left)));
    AwaitRunning(tmp.Path("B"));
    EXPECT_TRUE(Cnr().QueryEmphasis(ids[0].left) & CRA_INUSE);
    EXPECT_TRUE(Cnr().QueryEmphasis(ids[1].left) & CRA_INUSE);

    Release(tmp.Path("B"));
    // WaitForWorkers would hang here, as the first program still waits at its gate. The listener
    // tells of the one row that is finished.
    EXPECT_TRUE(watch.WaitUntil([&] { return !(Cnr().QueryEmphasis(ids[1].left) & CRA_INUSE); }));
    EXPECT_TRUE(Cnr().QueryEmphasis(ids[0].left) & CRA_INUSE);
    Release(tmp.Path("A"));
    WaitForWorkers();
    EXPECT_FALSE(Cnr().QueryEmphasis(ids[0].left) & CRA_INUSE);
}

TEST_F(SpawnTest, ARecordARefillRemovedIsLeftAlone) {
    tmp.MkFifo("C.ready");
    tmp.MkFifo("C.go");
    setenv("GATE", tmp.Path("C").c_str(), 1);
    ASSERT_TRUE(StartExternalProgramThread(Request(Side::Left, ids[0].left)));
    AwaitRunning(tmp.Path("C"));
    // The refill removes the old record while its program runs, and the new row for the same file
    // gets an in-use mark of its own. A worker that found its row by name or position would clear
    // that mark at the end.
    for (Side s : kSides) Cnr().RemoveAll(s);
    auto fresh = AddRows({{"left file.txt", "left file.txt", CAT_NEWER}});
    Cnr().SetEmphasis(Side::Left, fresh[0].left, CRA_INUSE, true);
    Release(tmp.Path("C"));
    WaitForWorkers();
    EXPECT_FALSE(Cnr().IsLive(ids[0].left));
    EXPECT_TRUE(Cnr().QueryEmphasis(fresh[0].left) & CRA_INUSE);
    EXPECT_TRUE(host.Reports().empty());
}

// Empties both containers the moment a row loses its selection, as a
// refill that comes just after the command would.
class RefillOnChange : public ContainerListener {
public:
    RefillOnChange() { Cnr().SetListener(this); }
    ~RefillOnChange() override { Cnr().SetListener(nullptr); }
    void ContainerChanged(Side, ContainerChange change, uint32_t, uint32_t) override {
        // The exchange lets only the first change through, so later notices do not empty the
        // containers again.
        if (change != ContainerChange::Changed || done_.exchange(true)) return;
        for (Side s : kSides) Cnr().RemoveAll(s);
    }

private:
    std::atomic<bool> done_{false};
};

TEST_F(SpawnTest, ARecordRemovedWhileItIsMarkedStartsNothing) {
    {
        RefillOnChange refill;
        ASSERT_TRUE(StartExternalProgramThread(Request(Side::Left, ids[0].left)));
        // The workers must be done before the block ends, or a notice could reach the listener
        // while it is being destroyed.
        WaitForWorkers();
    }
    EXPECT_FALSE(Cnr().IsLive(ids[0].left));
    EXPECT_FALSE(tmp.Exists("args.txt"));
    EXPECT_TRUE(host.Reports().empty());
}

TEST_F(SpawnTest, AProgramFailingAtOnceShowsWhatItSaid) {
    struct Case {
        const char* name;
        const char* script;
        std::string box;  // empty: no box
    };
    // A box needs both a failing exit status and text on standard error; either one alone stays
    // silent.
    const Case cases[] = {
        {"fails with a message", "echo first >&2; echo 'no display' >&2; exit 3",
         "ended at once with exit status 3:\n\nfirst\nno display"},
        {"fails silently", "exit 1", ""},
        {"warns and succeeds", "echo 'just a warning' >&2; exit 0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.ClearLog();
        tmp.Write("fail.sh", std::string("#!/bin/sh\n") + c.script + "\n");
        tmp.SetMode("fail.sh", 0755);
        StartExternalProgram(Cnr(), {tmp.Path("fail.sh"), "", Side::Left, ids[0].left});
        auto boxes = host.Boxes();
        EXPECT_EQ(Cnr().QueryEmphasis(ids[0].left) & CRA_INUSE, 0u);
        if (c.box.empty()) {
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, tmp.Path("fail.sh") + " " + c.box);
        EXPECT_EQ(boxes[0].title, "Zorvalen");
        EXPECT_EQ(boxes[0].style, MB_OK | MB_WARNING);
    }
}

TEST_F(SpawnTest, AWatchedOpenerIsWaitedForItselfNotForWhatItStarted) {
    // The opener leaves a long-running process behind that keeps its
    // standard error open, and fails.
    tmp.Write("opener.sh",
              "#!/bin/sh\nsleep 30 & echo $! > \"$RECORD_OUT\"\necho 'no handler for' \"$1\" >&2\n"
              "exit 4\n");
    tmp.SetMode("opener.sh", 0755);
    ASSERT_TRUE(StartWatchedProgram({tmp.Path("opener.sh"), "/some/dir"}));
    WaitForWorkers();
    // The opener wrote down the process id of its sleep, so the test can end it here instead of
    // leaving it to run on.
    kill(std::stoi(tmp.Read("args.txt")), SIGKILL);
    auto boxes = host.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, tmp.Path("opener.sh") +
                                 " ended at once with exit status 4:\n\nno handler for /some/dir");

    // Cleared first, so that an ENOENT left by an earlier call cannot pass for the reason of this
    // failure.
    errno = 0;
    EXPECT_FALSE(StartWatchedProgram({tmp.Path("no such opener")}));
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace zv
