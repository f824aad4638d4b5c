// Copies in the real window with the real engine: the keys pressed and the
// boxes answered with their buttons as a user would, then the files on the
// disk and what the progress dialog showed.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "support/temp_dir.h"
#include "test_window.h"
#include "ui/main_window.h"
#include "ui/qt_ui_host.h"

namespace zv {
namespace {

using test::TempDir;

// The desktop's own host, with real boxes; it notes the counts shown.
class CountingHost : public QtUiHost {
public:
    void SetProgressCount(const std::string& text) override {
        {
            std::lock_guard l(mutex_);
            counts_.push_back(text);
        }
        QtUiHost::SetProgressCount(text);
    }
    std::vector<std::string> Counts() const {
        std::lock_guard l(mutex_);
        return counts_;
    }
    void Alarm(AlarmKind) override {}

private:
    mutable std::mutex mutex_;
    std::vector<std::string> counts_;
};

std::size_t FilesBelow(const std::string& dir) {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        n += e.is_regular_file();
    return n;
}

class CopyWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        App().FilterMode = kFilterAll;
        App().ConfirmExit = 0;
        App().IncludeSubdirs = 1;
        App().S(Side::Left).SetDir(left.path());
        App().S(Side::Right).SetDir(right.path());
        host_ = std::make_unique<CountingHost>();
        window_ = test::OpenTestWindow(host_.get());
        window_->resize(900, 600);
        window_->show();
        window_->activateWindow();
    }
    void TearDown() override {
        WaitIdle();
        test::CloseTestWindow(window_);
    }
    void WaitIdle() {
        test::WaitTestWindowIdle(window_, 60000);
        QCoreApplication::processEvents();
    }

    // Answers every box that comes up: the copy's confirmation with OK, a
    // question about a missing folder with `answer`; notes their texts.
    void AnswerBoxes(QMessageBox::StandardButton answer) {
        answerer_.setInterval(5);
        QObject::connect(&answerer_, &QTimer::timeout, [this, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            texts_.push_back(box->text().toStdString());
            QAbstractButton* b =
                box->button(box->text().startsWith("About to") ? QMessageBox::Ok : answer);
            if (!b) return ADD_FAILURE() << "no such button in: " << texts_.back();
            QTest::mouseClick(b, Qt::LeftButton);
        });
        answerer_.start();
    }

    TempDir left, right;
    std::unique_ptr<CountingHost> host_;
    MainWindow* window_ = nullptr;
    QTimer answerer_;
    std::vector<std::string> texts_;
};

TEST_F(CopyWindowTest, YesToAllCreatesEveryMissingFolderAfterOneQuestion) {
    constexpr int kFiles = 400;
    for (int i = 0; i < kFiles; ++i)
        left.Write("d" + std::to_string(i % 40) + "/f" + std::to_string(i) + ".txt", "x");
    window_->StartProcessing();
    WaitIdle();
    AnswerBoxes(QMessageBox::YesToAll);

    QTest::keyClick(window_, Qt::Key_F2);  // marks every file on the left
    WaitIdle();
    QTest::keyClick(window_, Qt::Key_F4);
    WaitIdle();
    answerer_.stop();

    ASSERT_EQ(texts_.size(), 2u);
    EXPECT_EQ(texts_[0], "About to copy 400 files...");
    EXPECT_NE(texts_[1].find("does not exist.  Do you want it to be created"), std::string::npos);
    EXPECT_EQ(FilesBelow(right.path()), static_cast<std::size_t>(kFiles));
    ASSERT_FALSE(host_->Counts().empty());
    EXPECT_EQ(host_->Counts().back(), "Copying files: 400 of 400");
}

TEST_F(CopyWindowTest, NoToAllCopiesNothingThatLacksItsFolder) {
    for (const char* f : {"top.txt", "a/1.txt", "b/2.txt", "c/3.txt"}) left.Write(f, "x");
    window_->StartProcessing();
    WaitIdle();
    AnswerBoxes(QMessageBox::NoToAll);

    QTest::keyClick(window_, Qt::Key_F2);
    WaitIdle();
    QTest::keyClick(window_, Qt::Key_F4);
    WaitIdle();
    answerer_.stop();

    ASSERT_EQ(texts_.size(), 2u);
    EXPECT_EQ(right.List(), "top.txt");
}

}  // namespace
}  // namespace zv
