/*
 * Checks how a report is worded and shortened, where it goes, and what it ends. The scripted host
 * collects alarms, reports and message boxes, and the tests read them back. A REPORT_ERROR also
 * writes a crash file into the state directory and asks for the program to close; on a worker it
 * ends that thread, on the main thread it returns. Worker tests wait for the threads before they
 * read any result.
 */
#include "core/report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "core/app_state.h"
#include "core/platform/error_codes.h"
#include "core/scripted_ui_host.h"
#include "core/worker.h"

namespace zv {
namespace {

namespace stdfs = std::filesystem;

// Runs each test with a fresh state directory, where the crash file lands,
// and a fresh current directory, where nothing may land.
class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetHost(&host_);
        old_ = stdfs::current_path();
        // Process id and test name keep tests that run at the same time out of each other's
        // directory.
        dir_ = stdfs::temp_directory_path() /
               ("zv-report-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        stdfs::create_directories(dir_ / "zorvalen");
        stdfs::current_path(dir_);
        // An unset and an empty variable both leave oldState_ empty, and TearDown then unsets it.
        if (const char* state = std::getenv("XDG_STATE_HOME")) oldState_ = state;
        ::setenv("XDG_STATE_HOME", dir_.c_str(), 1);
        crash_ = dir_ / "zorvalen" / kCrashFileName;
    }
    void TearDown() override {
        if (oldState_.empty())
            ::unsetenv("XDG_STATE_HOME");
        else
            ::setenv("XDG_STATE_HOME", oldState_.c_str(), 1);
        EXPECT_FALSE(stdfs::exists(dir_ / kCrashFileName)) << "nothing in the current directory";
        // The current directory is left before it is deleted, and the host is detached before the
        // fixture that owns it goes away.
        stdfs::current_path(old_);
        stdfs::remove_all(dir_);
        SetHost(nullptr);
    }
    std::string CrashFile() const {
        std::ifstream in(crash_);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    ScriptedUiHost host_;
    stdfs::path old_;
    stdfs::path dir_;
    stdfs::path crash_;
    std::string oldState_;
};

TEST_F(ReportTest, HeaderFormats) {
    struct Case {
        const char* name;
        int32_t code;
        int32_t rc;
        std::string text;
        std::string module;
        int line;
        std::string expected;
    };
    // A header gives the code in decimal and as unsigned hex, so -1 reads 0xffffffff. The upper
    // half of the report code does not affect the severity: 0xABCD0002 is still a warning. The
    // module loses its directory part at a slash or a backslash and is cut to 20 characters, which
    // ends the alphabet at t.
    const Case cases[] = {
        {"error empty text", REPORT_ERROR, 2, "", "zorvalen", 120,
         "*Error 2(0x2) in zorvalen at line 120-"},
        {"high bits ignored", static_cast<int32_t>(0xABCD0002), 31, "x", "clientwp", 7,
         "!Warning 31(0x1f) in clientwp at line 7-x"},
        {"module with directory", REPORT_WARNING, 5, "", "src/engine\\cnrfuncs", 3,
         "!Warning 5(0x5) in cnrfuncs at line 3-"},
        {"module cut at 20", REPORT_WARNING, 0, "", "abcdefghijklmnopqrstuvwxyz", 1,
         "!Warning 0(0x0) in abcdefghijklmnopqrst at line 1-"},
        {"negative code", REPORT_WARNING, -1, "", "m", 1,
         "!Warning -1(0xffffffff) in m at line 1-"},
        {"note has no header", REPORT_NOTE, 9, "Just so", "m", 1, "Just so"},
        {"plain has no header", REPORT_PLAIN, 9, "Plain", "m", 1, "Plain"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReportText(c.code, c.rc, c.text, c.module, c.line), c.expected) << c.name;
    }
}

// Whether every multi-byte sequence of text is whole.
bool WholeUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length of the sequence. A byte from 0x80 to 0xBF can only
        // continue one, so it gets 0 here and fails. For C3 BC the length is 2, and BC masked with
        // C0 is 80 as required.
        const std::size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        if (len == 0 || i + len > text.size()) return false;
        for (std::size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

// A long text loses its middle, never its end: a path keeps its start and
// its file name, and the system's reason after it stays whole.
TEST_F(ReportTest, LongTextsLoseTheirMiddle) {
    std::string umlauts;
    // This makes 400 bytes; the x put in front of them below moves the characters to odd offsets,
    // so that a cut at an even offset splits one.
    for (int i = 0; i < 200; ++i) umlauts += "\xC3\xBC";
    const std::string deep = "/top/" + std::string(6000, 'd') + "/last.txt";
    struct Case {
        const char* name;
        std::string text;
        std::size_t max;
        std::string begins, ends;
    };
    const Case cases[] = {
        {"report", ReportText(REPORT_WARNING, 1, "a" + std::string(400, 'x') + "z", "m", 1), 256,
         "!Warning 1(0x1) in m at line 1-a", "xz"},
        {"plain report", ReportText(REPORT_PLAIN, 0, deep + " was not written", "m", 1), 256,
         "/top/d", "/last.txt was not written"},
        {"two-byte characters", ReportText(REPORT_PLAIN, 0, "x" + umlauts, "m", 1), 256, "x",
         "\xC3\xBC"},
        {"system box", DosErrorText(2, deep, ENAMETOOLONG), 127, "/top/d",
         "/last.txt - " + std::string(std::strerror(ENAMETOOLONG))},
        {"system box, two-byte characters", DosErrorText(2, "x" + umlauts), 127, "x",
         "\xC3\xBC - " + fs::ErrorMessage(2)},
    };
    for (const Case& c : cases) {
        EXPECT_LE(c.text.size(), c.max) << c.name;
        // A cut may give back up to 3 bytes to keep a character whole, but no more of the room may
        // be wasted.
        EXPECT_GE(c.text.size(), c.max - 3) << c.name;
        EXPECT_EQ(c.text.rfind(c.begins, 0), 0u) << c.name << ": " << c.text;
        // Without this a text shorter than its ending would make the subtraction below wrap
        // around.
        ASSERT_GE(c.text.size(), c.ends.size()) << c.name;
        EXPECT_EQ(c.text.substr(c.text.size() - c.ends.size()), c.ends) << c.name << ": " << c.text;
        EXPECT_NE(c.text.find("..."), std::string::npos) << c.name;
        EXPECT_TRUE(WholeUtf8(c.text)) << c.name;
    }
    // What fits stays as it is.
    EXPECT_EQ(ReportText(REPORT_PLAIN, 0, std::string(256, 'y'), "m", 1), std::string(256, 'y'));
    const std::string fits = std::string(90, 'p') + " - " + fs::ErrorMessage(2);
    ASSERT_LE(fits.size(), 127u);
    EXPECT_EQ(DosErrorText(2, std::string(90, 'p')), fits);
}

TEST_F(ReportTest, AlarmsAndPostingBySeverity) {
    ReportError(REPORT_WARNING, 1, "w", "m", 1);
    ReportError(REPORT_NOTE, 0, "n", "m", 2);
    ReportError(REPORT_PLAIN, 0, "p", "m", 3);
    // A plain report is posted like the others but sounds no alarm.
    EXPECT_EQ(host_.Alarms(), (std::vector<AlarmKind>{AlarmKind::Warning, AlarmKind::Note}));
    auto reports = host_.Reports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0],
              (std::pair<std::string, int>{"!Warning 1(0x1) in m at line 1-w", REPORT_WARNING}));
    EXPECT_EQ(reports[2].second, REPORT_PLAIN);
    EXPECT_FALSE(stdfs::exists(crash_));
}

// A REPORT_ERROR on a worker posts its box, writes the crash file once and
// ends only that thread; a second one ends its thread silently.
TEST_F(ReportTest, ErrorEndsOnlyTheWorkerAndWritesCrashFileOnce) {
    bool afterReport = false;
    ASSERT_TRUE(StartWorker([&] {
        ReportError(REPORT_ERROR, 2, "first", "cnrfuncs", 10);
        afterReport = true;
    }));
    // afterReport lives on this stack and the worker refers to it, so the thread must be over
    // before it is read.
    WaitForWorkers();
    EXPECT_FALSE(afterReport);
    EXPECT_EQ(CrashFile(), "*Error 2(0x2) in cnrfuncs at line 10-first");
    EXPECT_EQ(App().CloseRequested.load(), 1);

    bool secondAfter = false;
    ASSERT_TRUE(StartWorker([&] {
        ReportError(REPORT_ERROR, 3, "second", "cnrfuncs", 11);
        secondAfter = true;
    }));
    WaitForWorkers();
    EXPECT_FALSE(secondAfter);
    EXPECT_EQ(host_.Reports().size(), 1u);
    EXPECT_EQ(CrashFile(), "*Error 2(0x2) in cnrfuncs at line 10-first");
    auto alarms = host_.Alarms();
    // The second error still sounds its alarm, though it posts no report and leaves the crash file
    // as the first wrote it.
    EXPECT_EQ(std::count(alarms.begin(), alarms.end(), AlarmKind::Error), 2);
}

// Any other exception leaving a worker is reported as an error of the
// starter's module instead of aborting the program; the thread still ends
// and counts as ended.
TEST_F(ReportTest, OtherExceptionOfAWorkerIsReportedAsAnError) {
    // The exception brings only its text; module and line come from these arguments, and the code
    // is 0.
    ASSERT_TRUE(StartWorker([] { throw std::runtime_error("out of luck"); }, "cnrfuncs", 77));
    WaitForWorkers();
    ASSERT_EQ(host_.Reports().size(), 1u);
    EXPECT_EQ(host_.Reports()[0].first, "*Error 0(0x0) in cnrfuncs at line 77-out of luck");
    EXPECT_EQ(App().CloseRequested.load(), 1);
    EXPECT_EQ(CrashFile(), "*Error 0(0x0) in cnrfuncs at line 77-out of luck");
}

TEST_F(ReportTest, ErrorOnMainThreadReturnsAfterPosting) {
    // On the main thread the call returns 1 instead of ending the thread. An empty text leaves the
    // header with its closing dash.
    EXPECT_EQ(ReportError(REPORT_ERROR, 0, "", "zorvalen", 5), 1);
    EXPECT_EQ(CrashFile(), "*Error 0(0x0) in zorvalen at line 5-");
}

// A link planted under the crash file's name is not written through.
TEST_F(ReportTest, CrashFileIsNeverWrittenThroughALink) {
    {
        // The block closes the stream, so that the text is in the file before the link is made and
        // the report tries to write.
        std::ofstream victim(dir_ / "victim.txt");
        victim << "precious";
    }
    stdfs::create_symlink(dir_ / "victim.txt", crash_);
    EXPECT_EQ(ReportError(REPORT_ERROR, 0, "boom", "zorvalen", 6), 1);
    EXPECT_EQ(host_.Reports().size(), 1u) << "the report still goes out";
    std::ifstream in(dir_ / "victim.txt");
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "precious");
}

TEST_F(ReportTest, DosErrorComposesTextAndReturnsAnswer) {
    SetDosMessageStream(stderr);
    // Answers only the next box; the second call further down finds none queued.
    host_.QueueBoxAnswer(MBID_RETRY);
    int answer = ReportDosError(fs::ERROR_PATH_NOT_FOUND, "/nowhere/",
                                MB_ABORTRETRYIGNORE | MB_WARNING | MB_DEFBUTTON3);
    EXPECT_EQ(answer, MBID_RETRY);
    auto boxes = host_.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "/nowhere/ - " + fs::ErrorMessage(fs::ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(boxes[0].title, "DOS API Error");
    EXPECT_EQ(host_.Alarms(), std::vector<AlarmKind>{AlarmKind::Note});
    // Unanswered, the box gives its default button.
    EXPECT_EQ(ReportDosError(5, "x", MB_ABORTRETRYIGNORE | MB_DEFBUTTON3), MBID_IGNORE);
    EXPECT_LE(DosErrorText(2, std::string(200, 'p')).size(), 127u);
    // Given an errno, the reason is the text of strerror instead of that for the code.
    EXPECT_EQ(DosErrorText(2, "f", ENOENT), std::string("f - ") + std::strerror(ENOENT));
    SetDosMessageStream(nullptr);
}

TEST_F(ReportTest, SuppressHardErrorsIgnoresSigpipe) {
    EXPECT_EQ(SuppressHardErrors(), 1);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    // A write to a pipe without a reader raises SIGPIPE, which would end the process by default;
    // ignored, it shows as -1 with EPIPE.
    EXPECT_EQ(::write(fds[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    ::close(fds[1]);
}

}  // namespace
}  // namespace zv
