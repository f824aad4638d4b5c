#pragma once

// What the tests of the Options menu's dialogs share: the main window over
// passes that count what they were asked to do, a real profile file in a
// scratch directory, and a way to drive a modal dialog as a user would.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/app_state.h"
#include "core/profile.h"
#include "core/settings.h"
#include "core/worker.h"
#include "support/temp_dir.h"
#include "test_window.h"
#include "ui/help.h"
#include "ui/help_window.h"
#include "ui/main_window.h"
#include "ui_test_host.h"

namespace zv::test {

inline std::atomic<int> g_reads{0};
inline std::atomic<int> g_fills{0};

// The window's passes that also count how often a reading of the sides and
// a refill were started; actions start nothing.
inline PassStarters CountingStarters() {
    PassStarters s = FakeStarters();
    s.processing = [read = s.processing] {
        ++g_reads;
        return read();
    };
    s.fill = [fill = s.fill] {
        ++g_fills;
        return fill();
    };
    s.action = [](ActionCode, RecordId) { return false; };
    return s;
}

// Runs `drive` on the modal dialog that comes up next, once it is shown. A
// dialog that `drive` leaves open is closed with a failure, so a test never
// waits for a user.
inline void WhenModal(std::function<void(QDialog&)> drive) {
    QTimer::singleShot(0, [drive] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no dialog came up";
            return;
        }
        drive(*dialog);
        if (dialog->isVisible()) {
            ADD_FAILURE() << dialog->windowTitle().toStdString() << " was left open";
            dialog->reject();
        }
    });
}

inline QPushButton* ButtonNamed(QWidget& dialog, const char* objectName) {
    auto* b = dialog.findChild<QPushButton*>(objectName);
    EXPECT_NE(b, nullptr) << objectName;
    return b;
}

class OptionsDialogsTest : public WindowTest {
protected:
    OptionsDialogsTest() : WindowTest(CountingStarters()) {}

    void SetUp() override {
        char buf[4096];
        oldCwd_ = getcwd(buf, sizeof buf) ? buf : "/";
        tmp_.Write("Zorvalen.ini");
        ASSERT_EQ(chdir(tmp_.path().c_str()), 0);
        LoadSettings();
        g_reads = 0;
        g_fills = 0;
        WindowTest::SetUp();
    }

    void TearDown() override {
        WindowTest::TearDown();
        EXPECT_EQ(chdir(oldCwd_.c_str()), 0);
    }

    // What the profile file holds for a key now: an integer record, or the
    // text of a string record; nothing when the key was never written.
    std::optional<int32_t> StoredInt(const char* key) const {
        return Profile(tmp_.Path("Zorvalen.ini")).QueryInt(key);
    }
    std::optional<std::string> StoredText(const char* key) const {
        auto bytes = Profile(tmp_.Path("Zorvalen.ini")).Query(key);
        if (!bytes) return std::nullopt;
        return std::string(bytes->c_str());
    }

    HelpViewer* Viewer() const { return qobject_cast<HelpViewer*>(HelpWindow()); }

    TempDir tmp_;
    std::string oldCwd_;
};

}  // namespace zv::test
