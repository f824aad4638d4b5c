/*
 * Tests the bulk actions on a two-sided file comparison, from one side's worker up to a whole
 * dispatched run. A test writes files under L and R, loads them as paired rows, runs an action,
 * then checks the files on disk, the emphasis of the rows and what the scripted host recorded. The
 * first tests call SideWorker directly, while the dispatcher tests go through StartAction and wait
 * for its workers, so they also cover the refresh and the end of the busy state. Options, marks
 * and context are shared state that carries over from one run to the next within a test, and a
 * test that puts in its own host must put the fixture's back before its own goes out of scope.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "core/app_state.h"
#include "core/platform/files.h"
#include "core/platform/temp_copy.h"
#include "core/report.h"
#include "core/worker.h"
#include "engine/action_context.h"
#include "engine/dispatcher.h"
#include "engine/engine_state.h"
#include "engine/row_checks.h"
#include "engine/row_operations.h"
#include "engine/side_worker.h"
#include "files/command_file.h"
#include "files/file_ops.h"
#include "files/left_alone.h"
#include "files/snapshot_file.h"
#include "support/actions_fixture.h"
#include "support/case_print.h"

namespace zv {
namespace {

// The two times lie 100,000,000 seconds apart, over three years, so neither a coarse file time nor
// a slow test can blur which file is newer.
constexpr time_t kOld = 1600000000;
constexpr time_t kNew = 1700000000;

// Runs one side worker on this thread and checks that it posted its event.
void RunWorker(Side side, ActionCode code, const std::string& text = {}) {
    // SideWorker runs to its end on this thread, so the event can be checked without waiting. With
    // kNoRecord the worker gets no starting record.
    auto done = std::make_shared<Event>();
    SideWorker({done, side, code, kNoRecord, text, Context()});
    EXPECT_TRUE(done->IsPosted());
}

// Counts how many rows of a side are in use at once. Each notice is about
// the rows it names: their state is read when the notice comes and kept
// here, so the count is that of one moment. (Walking the whole container
// on every notice would count a row cleared meanwhile together with the
// row that took its slot.) A change is announced before the thread that
// made it goes on, so an operation's clearing is counted before its slot
// is free again.
class InUseWatch : public ContainerListener {
public:
    // Counting starts at registration, so a watch is made after Load and before the run. The
    // destructor deregisters it, or the container would go on calling a dead object.
    explicit InUseWatch(Side side) : side_(side) { Cnr().SetListener(this); }
    ~InUseWatch() override { Cnr().SetListener(nullptr); }
    void ContainerChanged(Side side, ContainerChange change, uint32_t first,
                          uint32_t count) override {
        // Rows are tracked by index, not by record id, and notices other than Changed are ignored.
        // The count therefore fits a stretch in which rows change state but are neither added nor
        // removed.
        if (side != side_ || change != ContainerChange::Changed) return;
        std::lock_guard l(mutex_);
        // The range is half open: first 4 and count 2 visit rows 4 and 5, and a count of 0 visits
        // none.
        for (uint32_t row = first; row < first + count; ++row) {
            RecordId r = Cnr().RecordAt(side, row);
            if (r != kNoRecord && (Cnr().QueryEmphasis(r) & CRA_INUSE)) {
                // A set keeps repeated notices harmless: a row announced twice as in use counts
                // once, and erasing a row that was never in it does nothing.
                inUse_.insert(row);
            } else {
                inUse_.erase(row);
            }
        }
        // The peak is taken after the whole notice has been applied, so a notice that frees one
        // row and takes another does not count both.
        max_ = std::max(max_, static_cast<int>(inUse_.size()));
    }
    int Max() const {
        std::lock_guard l(mutex_);
        return max_;
    }

private:
    Side side_;
    mutable std::mutex mutex_;
    std::set<uint32_t> inUse_;
    int max_ = 0;
};

class SideWorkerTest : public test::ActionsTest {
protected:
    // Left: n.txt newer, o.txt older, a.txt alike, l1/l2 left only.
    // Right: r1.txt right only.
    void MakeTree() {
        // Both texts are four bytes long, so the sizes of a pair match and only the times set
        // below tell newer, older and alike apart.
        for (const char* n : {"n.txt", "o.txt", "a.txt"}) {
            tmp.Write(std::string("L/") + n, "left");
            tmp.Write(std::string("R/") + n, "righ");
        }
        tmp.SetMTime("L/n.txt", kNew);
        tmp.SetMTime("R/n.txt", kOld);
        tmp.SetMTime("L/o.txt", kOld);
        tmp.SetMTime("R/o.txt", kNew);
        tmp.SetMTime("L/a.txt", kOld);
        tmp.SetMTime("R/a.txt", kOld);
        tmp.Write("L/l1.txt", "1");
        tmp.Write("L/l2.txt", "2");
        tmp.Write("R/r1.txt", "3");
        // Loading comes last, because the rows hold what the comparison found at that moment.
        // Files written later would not be in them.
        Load();
    }
    std::vector<std::string> SelectedNames(Side side) const {
        std::vector<std::string> out;
        // Walks the side in container order until the next id is 0. The names come back in that
        // order, so a caller that compares them with a fixed list either relies on it or sorts
        // first.
        for (RecordId r = Cnr().QueryFirst(side); r; r = Cnr().QueryNext(r)) {
            auto rec = Cnr().Get(r);
            if (rec && (rec->Attr & CRA_SELECTED)) {
                out.emplace_back(RelativeName(rec->Entry(), App().S(side).DirLen));
            }
        }
        return out;
    }
    std::size_t Blanks(Side side) const {
        std::size_t n = 0;
        for (RecordId r = Cnr().QueryFirst(side); r; r = Cnr().QueryNext(r)) {
            // An empty entry is the blank half of a row whose file exists only on the other side.
            // The bool adds 1 for each such row.
            n += Cnr().Get(r)->Entry().empty();
        }
        return n;
    }
};

TEST_F(SideWorkerTest, MarkAllNeverSelectsBlankRows) {
    MakeTree();
    // l1.txt and l2.txt have no partner on the right, so that side has six rows, two of them
    // blank. Were there no blank rows, the checks below would prove nothing.
    ASSERT_EQ(Blanks(Side::Right), 2u);
    RunWorker(Side::Right, ACT_MARK_ALL);
    auto names = SelectedNames(Side::Right);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "n.txt", "o.txt", "r1.txt"}));
    for (RecordId r = Cnr().QueryFirst(Side::Right); r; r = Cnr().QueryNext(r)) {
        if (Cnr().Get(r)->Entry().empty()) {
            EXPECT_FALSE(Selected(r));
        }
    }
    EXPECT_TRUE(SelectedNames(Side::Left).empty());
    EXPECT_EQ(host.ProgressTexts(), std::vector<std::string>{"Selecting all container entries"});
    EXPECT_TRUE(host.Alarms().empty());  // no blank half was even tried
}

TEST_F(SideWorkerTest, MarkNewerKeepsEarlierMarksAndClearAllTakesThemAway) {
    MakeTree();
    RecordId l1 = Find(Side::Left, "l1.txt");
    // The row gets both bits by hand before the run. Marking must leave the selection in place,
    // and clearing must later take away the source bit as well as the selection.
    ASSERT_TRUE(Cnr().SetEmphasis(Side::Left, l1, CRA_SELECTED | CRA_SOURCE, true));
    RunWorker(Side::Left, ACT_MARK_NEWER_ONLY);
    EXPECT_EQ(SelectedNames(Side::Left), (std::vector<std::string>{"l1.txt", "n.txt"}));
    EXPECT_EQ(host.ProgressTexts().back(), "Selecting newer container entries");

    RunWorker(Side::Left, ACT_CLEAR_ALL);
    EXPECT_TRUE(SelectedNames(Side::Left).empty());
    EXPECT_EQ(Cnr().QueryEmphasis(l1) & CRA_SOURCE, 0u);
    EXPECT_EQ(host.ProgressTexts().back(), "De-selecting all container entries");
}

TEST_F(SideWorkerTest, AStartingRecordOfTheOtherContainerWalksOnlyTheWorkersOwn) {
    MakeTree();
    auto done = std::make_shared<Event>();
    // The starting record belongs to the left while the worker serves the right. The outcome is
    // the same as without a starting record: all four named rows on the right are marked and none
    // on the left.
    SideWorker({done, Side::Right, ACT_MARK_ALL, Find(Side::Left, "a.txt"), {}, Context()});
    EXPECT_TRUE(SelectedNames(Side::Left).empty());
    EXPECT_EQ(SelectedNames(Side::Right).size(), 4u);
}

TEST_F(SideWorkerTest, MarkAllAndDeleteRunsAtMostFiveAtATime) {
    // With 23 rows and a limit of five, slots have to be used again several times and the count
    // does not divide evenly, so a limit kept only for the first rows would show.
    for (int i = 0; i < 23; ++i) tmp.Write("R/f" + std::to_string(i) + ".txt", "x");
    tmp.Write("L/keep.txt", "k");
    Load();
    InUseWatch watch(Side::Right);
    RunWorker(Side::Right, ACT_MARK_ALL_DELETE);
    EXPECT_EQ(tmp.List("R"), "");
    EXPECT_EQ(tmp.List("L"), "keep.txt");
    EXPECT_LE(watch.Max(), 5);
    // Deletes may be too quick to overlap, so the lower bound only proves that the watch saw
    // something. SlowCopiesRunFiveAtATime is the test that demands the full five.
    EXPECT_GE(watch.Max(), 1);
    EXPECT_EQ(host.Scrolls().size(), 23u);
    for (RecordId r = Cnr().QueryFirst(Side::Right); r; r = Cnr().QueryNext(r)) {
        if (Cnr().Get(r)->Entry().empty()) continue;
        // Three bits are masked and compared with one, which checks three things at once: the row
        // is no longer selected, no longer in use, and is disabled because its file is gone.
        EXPECT_EQ(Cnr().QueryEmphasis(r) & (CRA_SELECTED | CRA_INUSE | CRA_DISABLED), CRA_DISABLED);
    }
    EXPECT_EQ(host.ProgressTexts(),
              (std::vector<std::string>{"Selecting all container entries", "Deleting files"}));
    EXPECT_EQ(App().S(Side::Right).Refresh, 1);
}

// Copies that wait (here for the disk, as a slow one would make them) bring
// in more threads, up to five; each row still goes out once, in order.
TEST_F(SideWorkerTest, SlowCopiesRunFiveAtATime) {
    // Starting at 100 gives every name three digits, s100 to s139, so that order by name is also
    // order by number. With bare numbers s10 would sort before s2.
    for (int i = 0; i < 40; ++i) tmp.Write("L/s" + std::to_string(100 + i) + ".txt", "x");
    Load();
    // The pause makes each copy last long enough for others to start beside it. Without it the
    // copies could finish before a fifth one is needed, and the exact count below would depend on
    // timing. The hook is taken out again right after the run.
    fs::detail::SetCopyWrittenHook(
        [](const std::string&) { std::this_thread::sleep_for(std::chrono::milliseconds(4)); });
    InUseWatch watch(Side::Left);
    RunWorker(Side::Left, ACT_MARK_ALL_COPY);
    fs::detail::SetCopyWrittenHook(nullptr);
    EXPECT_EQ(watch.Max(), 5);
    EXPECT_EQ(host.Scrolls().size(), 40u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(tmp.Read("R/s" + std::to_string(100 + i) + ".txt"), "x");
}

TEST_F(SideWorkerTest, GeneratingKeepsMarksAndScrollsNothing) {
    MakeTree();
    App().GenerateCmdFile = 1;
    // A direct call to the worker bypasses the dispatcher, which otherwise asks for the file's
    // name, so the test opens and closes the command file itself. It must be closed before its
    // text is read back.
    ASSERT_TRUE(CommandFile::Open(tmp.Path("d.cmd")));
    RunWorker(Side::Right, ACT_MARK_ALL_DELETE);
    CommandFile::Close();
    EXPECT_EQ(SelectedNames(Side::Right).size(), 4u);
    EXPECT_TRUE(host.Scrolls().empty());
    EXPECT_EQ(tmp.List("R"), "a.txt n.txt o.txt r1.txt");
    std::string text = tmp.Read("d.cmd");
    for (const char* n : {"a.txt", "n.txt", "o.txt", "r1.txt"}) {
        // The closing quote and line end are part of the search, so the name has to end a line of
        // the script. A mention elsewhere in the text would not count.
        EXPECT_NE(text.find(std::string(n) + "'\n"), std::string::npos) << n;
    }
}

// Posts CancelEvent when the twentieth record is handed out.
class CancellingHost : public ScriptedUiHost {
public:
    void ScrollRecordIntoView(Side side, uint64_t id) override {
        ScriptedUiHost::ScrollRecordIntoView(side, id);
        // The increment returns the new value, so exactly one call sees 20 even when calls
        // overlap, and the event is posted once. It is posted inside the hand-out, before the walk
        // can move on to the twenty-first row.
        if (++handed == 20) App().CancelEvent.Post();
    }
    std::atomic<int> handed{0};
};

TEST_F(SideWorkerTest, CancelAfterTwentyOfAHundredStopsTheWalk) {
    for (int i = 0; i < 100; ++i) tmp.Write("L/c" + std::to_string(100 + i) + ".txt", "x");
    Load();
    CancellingHost cancelling;
    SetHost(&cancelling);
    RunWorker(Side::Left, ACT_MARK_ALL_COPY);
    SetHost(&host);
    EXPECT_EQ(cancelling.handed, 20);
    // The operations handed out before the cancel ran; none after it.
    std::string copied = tmp.List("R");
    // The list separates names with spaces, so the number of files is the number of spaces plus
    // one: \"c100.txt c101.txt\" has one space and two files. The empty list needs its own case,
    // or it would count as one.
    auto count = copied.empty() ? 0 : std::count(copied.begin(), copied.end(), ' ') + 1;
    // The cancel is posted while the twentieth row is being handed out, so that row can no longer
    // be copied and at most 19 files arrive. Fewer is allowed, as earlier copies may still be
    // waiting when the cancel comes.
    EXPECT_LE(count, 19);
    std::size_t stillMarked = SelectedNames(Side::Left).size();
    // Being handed out takes a row's mark away whether or not its copy then runs: 100 marked less
    // 20 handed out leaves 80.
    EXPECT_EQ(stillMarked, 80u);
    for (int i = 20; i < 100; ++i) {
        EXPECT_FALSE(tmp.Exists("R/c" + std::to_string(100 + i) + ".txt"));
    }
    // Rows handed out but not acted on once the cancel came are not left in use.
    for (RecordId r = Cnr().QueryFirst(Side::Left); r; r = Cnr().QueryNext(r)) {
        EXPECT_EQ(Cnr().QueryEmphasis(r) & CRA_INUSE, 0u);
    }
}

TEST_F(SideWorkerTest, CancelInTheAccessDeniedDialogEndsTheRunWithoutMorePrompts) {
    for (int i = 0; i < 12; ++i) {
        std::string n = "p" + std::to_string(10 + i) + ".txt";
        tmp.Write("L/" + n, "new");
        tmp.Write("R/" + n, "old");
        // The read-only target is what raises the Access denied prompt. All twelve rows would
        // raise it, so a run that ignored the cancel would show up as more than one prompt.
        tmp.SetMode("R/" + n, 0444);
        tmp.SetMTime("L/" + n, kNew);
        tmp.SetMTime("R/" + n, kOld);
    }
    Load();
    host.QueueAccessAnswer(DID_ACCESS_CANCEL);
    host.DefaultAccessAnswer = DID_OVERWRITE_THIS;  // would copy, if anything asked again
    RunWorker(Side::Left, ACT_MARK_NEWER_COPY);
    EXPECT_EQ(host.AccessPrompts().size(), 1u);
    // Called directly, the worker leaves the cancel posted. Clearing it belongs to the dispatched
    // run, as DispatcherTest::Run checks.
    EXPECT_TRUE(App().CancelEvent.IsPosted());
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(tmp.Read("R/p" + std::to_string(10 + i) + ".txt"), "old");
    }
    EXPECT_LT(host.Scrolls().size(), 12u);
}

TEST_F(SideWorkerTest, TheSingleFileCodeActsOnlyOnItsOwnContainer) {
    MakeTree();
    // The single-file code takes its row from the popup fields and not from the marks. Both
    // workers get the same context, and only the one whose side matches PopupContainer may act.
    Context().PopupContainer = Side::Left;
    Context().PopupRecord = Find(Side::Left, "l1.txt");
    RunWorker(Side::Right, ACT_COPY_ONE);
    EXPECT_FALSE(tmp.Exists("R/l1.txt"));
    RunWorker(Side::Left, ACT_COPY_ONE);
    EXPECT_EQ(tmp.Read("R/l1.txt"), "1");
    EXPECT_TRUE(Cnr().QueryEmphasis(Context().PopupRecord) & CRA_DISABLED);
    // The text appears twice because the right-hand worker announces its work too, although it
    // then finds nothing of its own to copy.
    EXPECT_EQ(host.ProgressTexts(), (std::vector<std::string>{"Copying files", "Copying files"}));
}

struct SnapshotCase {
    const char* name;
    const char* comment;
    int32_t filter;
    std::vector<std::string> lines;  // relative names, in order
};

void PrintTo(const SnapshotCase& c, std::ostream* os) {
    test::PrintCase(os, c.name, "comment", c.comment, "filter", c.filter, "lines", c.lines);
}

class SnapshotSaveTest : public SideWorkerTest,
                         public ::testing::WithParamInterface<SnapshotCase> {};

TEST_P(SnapshotSaveTest, WritesTheShownRowsOfTheSide) {
    const SnapshotCase& c = GetParam();
    App().FilterMode = c.filter;
    MakeTree();
    App().SnapshotComment = c.comment;
    // One selected row among unselected ones makes the selected flag of the written lines take
    // both values, so a writer that ignored it would fail.
    Cnr().SetEmphasis(Side::Left, Find(Side::Left, "l2.txt"), CRA_SELECTED, true);
    std::string file = tmp.Path("s.zvl");
    RunWorker(Side::Left, ACT_SAVE_SNAPSHOT, file);
    EXPECT_TRUE(LastSnapshotWritten());
    // Saving uses the comment up, so the next snapshot does not carry it again.
    EXPECT_TRUE(App().SnapshotComment.empty());
    EXPECT_TRUE(host.ProgressTexts().empty());

    std::string expected;
    // A comment goes ahead of the header as \"* nightly run\", followed by an empty line, both
    // with CR LF ends. Without a comment neither line is written.
    if (*c.comment) expected += std::string("* ") + c.comment + "\r\n\r\n";
    FILE* header = std::fopen(tmp.Path("h").c_str(), "w");
    WriteSnapshotHeader(header, "", App().S(Side::Left).Dir);
    // The expected text is made with the program's own header and line writers, so this checks
    // which rows are written, in what order and with which flag, not the layout of a line. r1.txt
    // is in none of the cases, as its left half is blank.
    for (const std::string& rel : c.lines) {
        auto rec = Cnr().Get(Find(Side::Left, rel));
        ASSERT_TRUE(rec) << rel;
        WriteSnapshotLine(header, rec->Entry(), (rec->Attr & CRA_SELECTED) != 0);
    }
    // The stream is buffered, so it must be closed before the file is read back.
    std::fclose(header);
    expected += tmp.Read("h");
    EXPECT_EQ(tmp.Read("s.zvl"), expected);

    std::string ea;
    fs::Status st = fs::ReadXattr(file, kCommentsXattr, ea);
    // The attribute exists only if there was a comment, so for an empty one the read has to fail.
    // An attribute with an empty value would not pass.
    EXPECT_EQ(st.ok(), *c.comment != 0);
    if (*c.comment) {
        EXPECT_EQ(ea, CommentsEAValue(c.comment));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SnapshotSaveTest,
    ::testing::Values(
        SnapshotCase{"NoComment", "", kFilterAll, {"a.txt", "l1.txt", "l2.txt", "n.txt", "o.txt"}},
        SnapshotCase{"WithComment",
                     "nightly run",
                     kFilterAll,
                     {"a.txt", "l1.txt", "l2.txt", "n.txt", "o.txt"}},
        SnapshotCase{"UniqueOnly", "", kFilterUnique, {"l1.txt", "l2.txt"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SideWorkerTest, ASnapshotThatCannotBeOpenedEndsTheWorkerButPostsItsEvent) {
    MakeTree();
    auto done = std::make_shared<Event>();
    std::string bad = tmp.Path("no/such/dir/s.zvl");
    // The error report ends the worker that makes it, so this runs on a worker thread and not on
    // the test's own. The lambda holds the event and the path by value, as it runs on its own
    // time.
    ASSERT_TRUE(StartWorker([done, bad] {
        SideWorker({done, Side::Left, ACT_SAVE_SNAPSHOT, 0, bad, Context()});
    }));
    // The wait has a limit, so a worker that ended without posting fails the test and does not
    // hang it. The event may be posted before the thread is gone, hence the separate wait for the
    // workers before the results are read.
    ASSERT_TRUE(done->Wait(std::chrono::seconds(60)));
    WaitForWorkers();
    EXPECT_FALSE(LastSnapshotWritten());
    ASSERT_FALSE(host.Reports().empty());
    EXPECT_EQ(host.Reports()[0].second, REPORT_ERROR);
}

// ---------------------------------------------------------------------------

class DispatcherTest : public SideWorkerTest {
protected:
    // The caller enters the busy state and the run leaves it, so the count must be back at 0 once
    // the workers are gone. The run must also clear its own cancel, or the next run would stop at
    // once.
    void Run(ActionCode code, RecordId record = kNoRecord) {
        host.SendBusy(true);
        ASSERT_TRUE(StartAction(code, record));
        WaitForWorkers();
        EXPECT_EQ(App().BusyCount, 0);
        EXPECT_EQ(App().ActionInProgress, 0);
        EXPECT_FALSE(App().CancelEvent.IsPosted());
    }
};

// Notes, whenever a count is shown, the count and the files then on the disk.
class DiskCountHost : public ScriptedUiHost {
public:
    explicit DiskCountHost(std::string dir) : dir_(std::move(dir)) {}
    void SetProgressCount(const std::string& text) override {
        ScriptedUiHost::SetProgressCount(text);
        // Takes what follows the last colon and drops the thousands separators: \"Copying files:
        // 1,200 of 3,000\" becomes \"1200 of 3000\", giving done 1200 and total 3000. A text that
        // does not yield two numbers is not noted.
        std::string figures = text.substr(text.rfind(": ") + 2);
        figures.erase(std::remove(figures.begin(), figures.end(), ','), figures.end());
        unsigned long long done = 0, total = 0;
        if (std::sscanf(figures.c_str(), "%llu of %llu", &done, &total) != 2) return;
        std::size_t onDisk = 0;
        std::error_code ec;
        // Files and folders appear while this walks, so errors go to the code and are not thrown.
        // An error turns the iterator into the end iterator, which ends the walk early with a
        // lower count.
        for (auto it = std::filesystem::recursive_directory_iterator(dir_, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            onDisk += it->is_regular_file(ec);
        // Only the list is guarded. The walk over the disk stays outside the lock, so one slow
        // count does not hold up another thread's.
        std::lock_guard l(mutex_);
        shown_.push_back({done, onDisk});
    }
    std::vector<std::pair<uint64_t, std::size_t>> Shown() const {
        std::lock_guard l(mutex_);
        return shown_;
    }

private:
    std::string dir_;
    mutable std::mutex mutex_;
    std::vector<std::pair<uint64_t, std::size_t>> shown_;
};

// A copy of many files into folders that are missing: the threads made do
// not grow with the files, every count shown is of files already on the
// disk, and the last one shown is all of them.
TEST_F(DispatcherTest, CopyCountsFilesOnTheDiskOnAFewThreads) {
    constexpr int kFiles = 120;
    // The remainder spreads the 120 files over six folders, d0 to d5, with 20 in each. None exists
    // on the right, so several threads may need the same missing folder at once.
    for (int i = 0; i < kFiles; ++i)
        tmp.Write("L/d" + std::to_string(i % 6) + "/f" + std::to_string(i) + ".txt", "x");
    App().IncludeSubdirs = 1;
    Load();
    DiskCountHost counting(R(""));
    SetHost(&counting);
    Context().MarkLeft = true;
    Context().MarkRight = false;
    const uint64_t startedBefore = WorkersStarted();
    counting.SendBusy(true);
    ASSERT_TRUE(StartAction(ACT_MARK_ALL_COPY));
    WaitForWorkers();
    SetHost(&host);
    // The run, its two workers, their threads for the files and the re-read.
    EXPECT_LT(WorkersStarted() - startedBefore, 25u);
    const auto shown = counting.Shown();
    ASSERT_FALSE(shown.empty());
    // The disk is counted after the text has arrived, so it may be ahead of the figure shown but
    // never behind it. A figure above the files found would mean a file was counted before it was
    // there.
    for (const auto& [done, onDisk] : shown) EXPECT_LE(done, onDisk);
    EXPECT_EQ(counting.ProgressCounts().back(), "Copying files: 120 of 120");
    EXPECT_EQ(shown.back().second, static_cast<std::size_t>(kFiles));
}

TEST_F(DispatcherTest, MarkRunsOnlyTheChosenSidesAndRefreshesNothing) {
    MakeTree();
    int loads = host.ProcessingDoneCount();
    Context().MarkLeft = true;
    Context().MarkRight = false;
    Run(ACT_MARK_ALL);
    EXPECT_EQ(SelectedNames(Side::Left).size(), 5u);
    EXPECT_TRUE(SelectedNames(Side::Right).empty());
    EXPECT_EQ(host.ProgressTexts().back(), "Selecting all container entries");
    EXPECT_EQ(host.ProcessingDoneCount(), loads);

    Context().MarkLeft = true;
    Context().MarkRight = true;
    // Marking and clearing have side choices of their own. Both sides are marked here but only the
    // right is cleared, so the left must still have its five marks at the end.
    Context().ClearLeft = false;
    Context().ClearRight = true;
    Run(ACT_MARK_ALL_ONLY);
    // On the right, a.txt, n.txt and o.txt face rows already marked on the left, which leaves only
    // r1.txt.
    EXPECT_EQ(SelectedNames(Side::Right).size(), 1u);  // partners of marked rows are refused
    Run(ACT_CLEAR_ALL);
    EXPECT_EQ(SelectedNames(Side::Left).size(), 5u);
    EXPECT_TRUE(SelectedNames(Side::Right).empty());
    EXPECT_EQ(host.ProcessingDoneCount(), loads);
}

TEST_F(DispatcherTest, CopyOneFromTheRightActsThereAndRefreshes) {
    MakeTree();
    int loads = host.ProcessingDoneCount();
    Context().PopupContainer = Side::Right;
    Context().PopupRecord = Find(Side::Right, "r1.txt");
    Run(ACT_COPY_ONE, Context().PopupRecord);
    EXPECT_EQ(tmp.Read("L/r1.txt"), "3");
    EXPECT_EQ(host.ProcessingDoneCount(), loads + 1);
    // After the refresh the pair is shown alike on both sides.
    RecordId left = Find(Side::Left, "r1.txt");
    ASSERT_NE(left, kNoRecord);
    EXPECT_EQ(Cnr().Get(left)->Category, CAT_ALIKE);
}

TEST_F(DispatcherTest, ACancelledCommandFileDialogRunsNothing) {
    MakeTree();
    int loads = host.ProcessingDoneCount();
    App().GenerateCmdFile = 1;
    Cnr().SetEmphasis(Side::Left, Find(Side::Left, "l1.txt"), CRA_SELECTED, true);
    // An empty answer stands for a cancelled dialog. The run must then end before any worker shows
    // a text, with no reload and with the user's mark still in place.
    host.QueueFileAnswer(std::nullopt);
    Run(ACT_COPY);
    EXPECT_EQ(host.FileDialogs().size(), 1u);
    EXPECT_FALSE(CommandFile::IsOpen());
    EXPECT_TRUE(host.ProgressTexts().empty());
    EXPECT_EQ(host.ProcessingDoneCount(), loads);
    EXPECT_TRUE(Selected(Find(Side::Left, "l1.txt")));
}

TEST_F(DispatcherTest, TwoGeneratingRunsGiveTwoCompleteFiles) {
    MakeTree();
    App().GenerateCmdFile = 1;
    Context().MarkLeft = true;
    Context().MarkRight = false;
    // Answers are used in the order they are queued, one for each run. A run that kept the first
    // file open would ask only once and mix both scripts.
    host.QueueFileAnswer(tmp.Path("one.cmd"));
    host.QueueFileAnswer(tmp.Path("two.cmd"));
    Run(ACT_MARK_NEWER_COPY);
    EXPECT_FALSE(CommandFile::IsOpen());
    Run(ACT_MARK_ALL_COPY);
    EXPECT_FALSE(CommandFile::IsOpen());
    ASSERT_EQ(host.FileDialogs().size(), 2u);
    std::string one = tmp.Read("one.cmd");
    std::string two = tmp.Read("two.cmd");
    for (const std::string* text : {&one, &two}) {
        EXPECT_EQ(text->rfind("/* Created by Zorvalen", 0), 0u);
        EXPECT_NE(text->find("ShellQuote: Procedure"), std::string::npos);
    }
    EXPECT_NE(one.find("n.txt'\n"), std::string::npos);
    EXPECT_EQ(one.find("l1.txt'\n"), std::string::npos);
    EXPECT_NE(two.find("l1.txt'\n"), std::string::npos);
    EXPECT_EQ(tmp.List("R"), "a.txt n.txt o.txt r1.txt");
    // Generating has changed nothing on disk, so l1.txt can only reach the right by running the
    // second script. That shows the file is a complete program and not just text with the right
    // names in it.
    EXPECT_EQ(test::RunProgram({"rexx", tmp.Path("two.cmd")}, tmp.path()), 0);
    EXPECT_EQ(tmp.Read("R/l1.txt"), "1");
}

// Notes what the program looks like whenever a busy state ends: from then
// on the user may start anything.
class BusyEndHost : public ScriptedUiHost {
public:
    void PostBusy(bool enter) override {
        if (!enter) {
            // Each flag stays set once it was true at the end of any busy state, so the checks at
            // the end cover all runs. The state is read before the call is passed on, because from
            // then on something new may start.
            cancelPosted = cancelPosted || App().CancelEvent.IsPosted();
            commandFileOpen = commandFileOpen || CommandFile::IsOpen();
            actionRunning = actionRunning || App().ActionInProgress != 0;
        }
        ScriptedUiHost::PostBusy(enter);
    }
    std::atomic<bool> cancelPosted{false};
    std::atomic<bool> commandFileOpen{false};
    std::atomic<bool> actionRunning{false};
};

TEST_F(DispatcherTest, ARunIsOverWhenItsBusyStateEnds) {
    tmp.Write("L/p.txt", "new");
    tmp.Write("R/p.txt", "old");
    tmp.SetMode("R/p.txt", 0444);
    tmp.SetMTime("L/p.txt", kNew);
    tmp.SetMTime("R/p.txt", kOld);
    Load();
    BusyEndHost busyEnd;
    SetHost(&busyEnd);
    Context().MarkLeft = true;
    Context().MarkRight = false;

    // Cancelled in the Access denied dialog: the refresh that follows still
    // reloads and refills both sides.
    int loads = busyEnd.ProcessingDoneCount();
    // The queued cancel answers the one prompt. The reload that follows is counted, and the row
    // must come back neither in use nor disabled, so a cancel left standing would show as a
    // refresh cut short.
    busyEnd.QueueAccessAnswer(DID_ACCESS_CANCEL);
    Run(ACT_MARK_NEWER_COPY);
    EXPECT_EQ(busyEnd.AccessPrompts().size(), 1u);
    EXPECT_EQ(tmp.Read("R/p.txt"), "old");
    EXPECT_EQ(busyEnd.ProcessingDoneCount(), loads + 1);
    RecordId left = Find(Side::Left, "p.txt");
    ASSERT_NE(left, kNoRecord);
    EXPECT_EQ(Cnr().QueryEmphasis(left) & (CRA_INUSE | CRA_DISABLED), 0u);

    // Generating: the command file is complete before the busy state ends.
    App().GenerateCmdFile = 1;
    busyEnd.QueueFileAnswer(tmp.Path("p.cmd"));
    Run(ACT_MARK_NEWER_COPY);
    EXPECT_NE(tmp.Read("p.cmd").find("ShellQuote: Procedure"), std::string::npos);

    SetHost(&host);
    EXPECT_FALSE(busyEnd.actionRunning);
    EXPECT_FALSE(busyEnd.cancelPosted);
    EXPECT_FALSE(busyEnd.commandFileOpen);
}

TEST_F(DispatcherTest, AccessAnswersLastOneRunAndStartFromTheOption) {
    tmp.Write("L/p.txt", "new");
    tmp.Write("R/p.txt", "old");
    tmp.SetMode("R/p.txt", 0444);
    tmp.SetMTime("L/p.txt", kNew);
    tmp.SetMTime("R/p.txt", kOld);
    Load();
    Context().MarkLeft = true;
    Context().MarkRight = false;
    // "Skip this and any others" in the first run is forgotten by the next.
    host.QueueAccessAnswer(DID_SKIP_ALL);
    Run(ACT_MARK_NEWER_COPY);
    EXPECT_EQ(tmp.Read("R/p.txt"), "old");
    EXPECT_EQ(host.AccessPrompts().size(), 1u);
    // The second run copies without asking, so the number of prompts stays at 1. Had the earlier
    // answer lasted, the target would still be \"old\".
    App().IgnoreReadOnlyAttributes = 1;
    Run(ACT_MARK_NEWER_COPY);
    EXPECT_EQ(tmp.Read("R/p.txt"), "new");
    EXPECT_EQ(host.AccessPrompts().size(), 1u);
}

// Marks a record as the program itself never would: with its partner marked
// too, as a row must be guarded against however it came to be so.
void MarkRegardless(RecordId id) {
    auto rec = Cnr().Get(id);
    ASSERT_TRUE(rec);
    rec->Attr |= CRA_SELECTED;
    // Writing the whole record back goes round SetEmphasis, which refuses a mark when the partner
    // is already marked.
    ASSERT_TRUE(Cnr().Fill(id, *rec));
}

std::vector<std::string> Warnings(const ScriptedUiHost& host) {
    std::vector<std::string> out;
    for (const auto& [text, severity] : host.Reports()) {
        if (severity == REPORT_WARNING) out.push_back(text);
    }
    return out;
}

struct BothMarkedCase {
    const char* name;
    ActionCode code;
    bool generate;
};

void PrintTo(const BothMarkedCase& c, std::ostream* os) {
    test::PrintCase(os, c.name, "code", c.code, "generate", c.generate);
}

class BothMarkedTest : public DispatcherTest,
                       public ::testing::WithParamInterface<BothMarkedCase> {};

TEST_P(BothMarkedTest, ActsOnNeitherFileOfTheRowAndOnEveryOtherRow) {
    const BothMarkedCase& c = GetParam();
    for (const char* n : {"both1.txt", "both2.txt", "one.txt"}) {
        tmp.Write(std::string("L/") + n, std::string("left ") + n);
        tmp.Write(std::string("R/") + n, std::string("right ") + n);
    }
    Load();
    for (const char* n : {"both1.txt", "both2.txt"}) {
        MarkRegardless(Find(Side::Left, n));
        MarkRegardless(Find(Side::Right, n));
    }
    // The one row marked on a single side is the control: it must still be acted on, so a run that
    // gave up altogether would fail.
    MarkRegardless(Find(Side::Left, "one.txt"));
    if (c.generate) {
        App().GenerateCmdFile = 1;
        host.QueueFileAnswer(tmp.Path("run.cmd"));
    }
    Run(c.code);
    if (c.generate) {
        // When generating, the run itself leaves the files alone and the script does the work.
        // After this the same checks hold for both ways of acting.
        EXPECT_EQ(test::RunProgram({"rexx", tmp.Path("run.cmd")}, tmp.path()), 0);
    }
    for (const char* n : {"both1.txt", "both2.txt"}) {
        EXPECT_EQ(tmp.Read(std::string("L/") + n), std::string("left ") + n);
        EXPECT_EQ(tmp.Read(std::string("R/") + n), std::string("right ") + n);
    }
    // Only a copy keeps the source. A delete leaves the right file with its own text, while copy
    // and move replace it with the left one's.
    const bool kept = !IsMoveCode(c.code) && !IsDeleteCode(c.code);
    EXPECT_EQ(tmp.Exists("L/one.txt"), kept);
    if (IsDeleteCode(c.code)) {
        EXPECT_EQ(tmp.Read("R/one.txt"), "right one.txt");
    } else {
        EXPECT_EQ(tmp.Read("R/one.txt"), "left one.txt");
    }
    ASSERT_EQ(Warnings(host).size(), 1u);
    EXPECT_NE(Warnings(host)[0].find(SkippedRowsText(2, {"both1.txt", "both2.txt"})),
              std::string::npos)
        << Warnings(host)[0];
    // The tally counts files, not rows: two rows with both halves marked make four files not acted
    // on.
    EXPECT_EQ(Tally().NotDone, 4u);
    // The rows were marked behind the containers' back (both sides, totals
    // not kept), and a written command file re-reads nothing: empty them for
    // the fixture's check.
    for (Side side : kSides) Cnr().RemoveAll(side);
}

INSTANTIATE_TEST_SUITE_P(Codes, BothMarkedTest,
                         ::testing::Values(BothMarkedCase{"Copy", ACT_COPY, false},
                                           BothMarkedCase{"Move", ACT_MOVE, false},
                                           BothMarkedCase{"Delete", ACT_DELETE, false},
                                           BothMarkedCase{"CopyWritten", ACT_COPY, true}),
                         [](const auto& row) { return std::string(row.param.name); });

struct ChangedCase {
    const char* name;
    ActionCode code;
    bool copyDelete;  // MoveIsCopyDelete
};

void PrintTo(const ChangedCase& c, std::ostream* os) {
    test::PrintCase(os, c.name, "code", c.code, "copyDelete", c.copyDelete);
}

class ChangedSinceComparisonTest : public DispatcherTest,
                                   public ::testing::WithParamInterface<ChangedCase> {};

TEST_P(ChangedSinceComparisonTest, SkipsTheRowsWhoseFilesChangedAndActsOnTheRest) {
    const ChangedCase& c = GetParam();
    App().MoveIsCopyDelete = c.copyDelete;
    tmp.Write("L/keep.txt", "keep");
    tmp.Write("L/size.txt", "new");
    tmp.Write("R/size.txt", "old");
    tmp.Write("L/time.txt", "new");
    tmp.Write("R/time.txt", "old");
    tmp.SetMTime("R/time.txt", kOld);
    tmp.Write("L/appeared.txt", "mine");
    tmp.Write("L/gone.txt", "gone");
    tmp.Write("L/source.txt", "v1");
    tmp.Write("R/source.txt", "v0");
    tmp.Write("L/target.txt", "t1");
    tmp.Write("R/target.txt", "t0");
    Load();
    // What another program does between the comparison and the action.
    tmp.Write("R/size.txt", "changed");
    // The new text has the same three bytes in length as \"old\", so only the changed time can
    // give this row away. size.txt above covers a change of length.
    tmp.Write("R/time.txt", "odd");
    tmp.SetMTime("R/time.txt", kNew);
    tmp.Write("R/appeared.txt", "theirs");
    ASSERT_EQ(unlink(tmp.Path("L/gone.txt").c_str()), 0);
    // A changed source does not hold its row back, as no other data is lost by copying it. Only a
    // target that changed or appeared, or a source that is gone, makes a row be skipped.
    tmp.Write("L/source.txt", "v2, longer");
    ASSERT_EQ(unlink(tmp.Path("R/target.txt").c_str()), 0);
    Context().MarkLeft = true;
    Context().MarkRight = false;
    Run(c.code);

    // The code given marks first and then acts. NextStage yields the acting code, which tells
    // whether the sources should be gone.
    const bool moved = IsMoveCode(NextStage(c.code));
    EXPECT_EQ(tmp.Read("R/keep.txt"), "keep");
    EXPECT_EQ(tmp.Read("R/source.txt"), "v2, longer");  // copied as it is now
    EXPECT_EQ(tmp.Read("R/target.txt"), "t1");          // nothing lost where nothing was
    for (const char* n : {"keep.txt", "source.txt", "target.txt"}) {
        EXPECT_EQ(tmp.Exists(std::string("L/") + n), !moved) << n;
    }
    EXPECT_EQ(tmp.Read("R/size.txt"), "changed");
    EXPECT_EQ(tmp.Read("R/time.txt"), "odd");
    EXPECT_EQ(tmp.Read("R/appeared.txt"), "theirs");
    EXPECT_FALSE(tmp.Exists("R/gone.txt"));
    EXPECT_EQ(tmp.Read("L/size.txt"), "new");
    EXPECT_EQ(tmp.Read("L/time.txt"), "new");
    EXPECT_EQ(tmp.Read("L/appeared.txt"), "mine");

    // One message for the run; no question about any of them.
    EXPECT_TRUE(host.Boxes().empty());
    std::vector<std::string> warnings = Warnings(host);
    ASSERT_EQ(warnings.size(), 1u);
    // The four rows are size, time, appeared and gone. The message names three of them, which
    // leaves \" and 1 more\".
    EXPECT_NE(warnings[0].find("Skipped 4 rows"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find(" and 1 more"), std::string::npos) << warnings[0];
    // Only the left is marked here, so each skipped row counts as one file, unlike in the test of
    // rows marked on both sides.
    EXPECT_EQ(Tally().NotDone, 4u);
}

INSTANTIATE_TEST_SUITE_P(Codes, ChangedSinceComparisonTest,
                         ::testing::Values(ChangedCase{"Copy", ACT_MARK_ALL_COPY, false},
                                           ChangedCase{"Move", ACT_MARK_ALL_MOVE, false},
                                           ChangedCase{"MoveAsCopyAndDelete", ACT_MARK_ALL_MOVE,
                                                       true}),
                         [](const auto& row) { return std::string(row.param.name); });

// A source written to while it is copied (here at the moment its bytes are
// written, through the copy's test hook) keeps both files as they were,
// for a copy and for a move made of copy and delete; device nodes, FIFOs and
// sockets are neither copied nor moved. Each reason is one message.
struct WhileCopiedCase {
    const char* name;
    ActionCode code;
};

void PrintTo(const WhileCopiedCase& c, std::ostream* os) {
    test::PrintCase(os, c.name, "code", c.code);
}

class WhileCopiedTest : public DispatcherTest,
                        public ::testing::WithParamInterface<WhileCopiedCase> {
protected:
    void TearDown() override {
        // Clearing the hook here also covers a test that an assertion ends early. The hook holds a
        // pointer to this fixture and must not outlive it.
        fs::detail::SetCopyWrittenHook(nullptr);
        DispatcherTest::TearDown();
    }
};

TEST_P(WhileCopiedTest, LeavesTargetAndSourceAndSaysSoOnce) {
    const WhileCopiedCase& c = GetParam();
    App().MoveIsCopyDelete = 1;
    const std::string big(1 << 20, 'v');
    tmp.Write("L/grow.bin", big);
    tmp.Write("R/grow.bin", "old");
    tmp.Write("L/cut.bin", big);
    tmp.Write("L/calm.txt", "calm");
    tmp.MkFifo("L/pipe");
    {
        int sock = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The copy adds no terminator. The structure starts zeroed and the last byte is left out
        // of the limit, so the path always ends in a null byte, and a longer one would be cut.
        L("sock").copy(addr.sun_path, sizeof addr.sun_path - 1);
        // Binding is what creates the socket's entry in the folder. Closing the descriptor leaves
        // that entry behind, and the entry is all the test needs.
        ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        close(sock);
    }
    App().FileAttributesMask |= FILE_HIDDEN | FILE_SYSTEM;  // lists the special files
    Load();
    // One source grows and one shrinks to 1000 bytes just as its copy is written. grow.bin already
    // has a target, which must keep its old text, while cut.bin has none and must not gain one.
    fs::detail::SetCopyWrittenHook([this](const std::string& name) {
        if (name == "grow.bin") {
            std::FILE* f = std::fopen(L("grow.bin").c_str(), "a");
            std::fputs("written meanwhile", f);
            std::fclose(f);
        }
        if (name == "cut.bin") {
            EXPECT_EQ(truncate(L("cut.bin").c_str(), 1000), 0);
        }
    });
    Context().MarkLeft = true;
    Context().MarkRight = false;
    Run(c.code);

    const bool moved = IsMoveCode(NextStage(c.code));
    EXPECT_EQ(tmp.Read("R/grow.bin"), "old");
    EXPECT_EQ(tmp.Read("L/grow.bin"), big + "written meanwhile");
    EXPECT_FALSE(tmp.Exists("R/cut.bin"));
    EXPECT_EQ(tmp.Read("L/cut.bin"), big.substr(0, 1000));
    EXPECT_EQ(tmp.Read("R/calm.txt"), "calm");
    EXPECT_EQ(tmp.Exists("L/calm.txt"), !moved);
    EXPECT_TRUE(tmp.Exists("L/pipe"));
    EXPECT_TRUE(tmp.Exists("L/sock"));
    // The exact list shows that cut.bin, the pipe and the socket left nothing on the right, not
    // even part of a copy.
    EXPECT_EQ(tmp.List("R"), "calm.txt grow.bin");

    EXPECT_TRUE(host.Boxes().empty());
    std::vector<std::string> warnings = Warnings(host);
    // There are two reasons, so two messages: two files changed while copied and two that are not
    // regular. Together they make the four in the tally.
    ASSERT_EQ(warnings.size(), 2u) << warnings[0];
    std::string all = warnings[0] + "\n" + warnings[1];
    EXPECT_NE(all.find("2 files were left as they are: each changed while it was copied"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("2 files were not copied or moved: each is not a regular file"),
              std::string::npos)
        << all;
    for (const char* n : {"grow.bin", "cut.bin", "pipe", "sock"}) {
        EXPECT_NE(all.find(n), std::string::npos) << n;
    }
    EXPECT_EQ(Tally().NotDone, 4u);
}

INSTANTIATE_TEST_SUITE_P(Codes, WhileCopiedTest,
                         ::testing::Values(WhileCopiedCase{"Copy", ACT_MARK_ALL_COPY},
                                           WhileCopiedCase{"MoveAsCopyAndDelete",
                                                           ACT_MARK_ALL_MOVE}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(LeftAloneTextTest, NamesTheReasonTheCountAndTheFirstFiles) {
    EXPECT_EQ(LeftAloneText(LeftAlone::Changed, 1, {"a.txt"}),
              "1 file was left as it is: it changed while it was copied (a move keeps it; no "
              "target gets a mix of versions): a.txt");
    // At most three names are given here, so five files with three named leave 5 - 3 = 2 for the
    // rest. One file takes the singular wording tested above.
    EXPECT_EQ(LeftAloneText(LeftAlone::NotRegular, 5, {"p", "q", "r"}),
              "5 files were not copied or moved: each is not a regular file (a device node, "
              "FIFO or socket): p, q, r and 2 more");
}

TEST(SkippedRowsTextTest, NamesTheCountAndTheFirstRows) {
    EXPECT_EQ(SkippedRowsText(1, {"a.txt"}),
              "Skipped 1 row whose files are marked on both sides or changed since the "
              "comparison, leaving its files as they are: a.txt");
    std::string three = SkippedRowsText(5, {"a.txt", "sub/b.txt", "c.txt"});
    EXPECT_NE(three.find("rows whose"), std::string::npos);
    EXPECT_NE(three.find("their files as they are: a.txt, sub/b.txt, c.txt and 2 more"),
              std::string::npos)
        << three;
    // Long names leave room for the count of the rest within one report.
    std::string longName(120, 'x');
    // The long name uses up the room, so the two short ones are dropped and counted: three rows
    // less the one named gives \"and 2 more\". The count must survive even when names do not fit.
    std::string cut = SkippedRowsText(3, {longName, "b.txt", "c.txt"});
    EXPECT_NE(cut.find(longName + " and 2 more"), std::string::npos);
}

TEST_F(DispatcherTest, SourceEmphasisCoversTheWholeContainer) {
    MakeTree();
    // The walk includes the blank half of r1.txt, so unlike a selection this emphasis also covers
    // rows without a file, both when set and when taken away.
    SetContainerSourceEmphasis(Side::Left, true);
    for (RecordId r = Cnr().QueryFirst(Side::Left); r; r = Cnr().QueryNext(r)) {
        EXPECT_TRUE(Cnr().QueryEmphasis(r) & CRA_SOURCE);
    }
    SetContainerSourceEmphasis(Side::Left, false);
    for (RecordId r = Cnr().QueryFirst(Side::Left); r; r = Cnr().QueryNext(r)) {
        EXPECT_FALSE(Cnr().QueryEmphasis(r) & CRA_SOURCE);
    }
}

}  // namespace
}  // namespace zv
