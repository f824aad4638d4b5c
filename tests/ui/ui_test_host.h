/*
 * Lets a test script its message boxes: answers queued beforehand are used up in order, one per
 * box, and each box is logged whether or not an answer was waiting.
 */
#pragma once

// A QtUiHost whose boxes and dialogs answer from a queue instead of waiting
// for a user, and which records what it was asked.

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "core/ui_host.h"
#include "ui/window/qt_ui_host.h"

namespace zv::test {

class TestHost : public QtUiHost {
public:
    struct Box {
        std::string text;
        std::string title;
        uint32_t style;
    };

    void Answer(int id) {
        std::lock_guard l(mutex_);
        answers_.push_back(id);
    }
    // Returns a copy made under the lock, so a caller can walk it while further boxes are logged.
    std::vector<Box> Boxes() const {
        std::lock_guard l(mutex_);
        return boxes_;
    }
    int Alarms() const { return alarms_; }
    void Alarm(AlarmKind) override { ++alarms_; }

protected:
    int ShowBox(const std::string& text, const std::string& title, uint32_t style) override {
        std::lock_guard l(mutex_);
        boxes_.push_back({text, title, style});
        // With 1 and 2 queued, three boxes return 1, 2, then the default for the third's style.
        if (answers_.empty()) return DefaultButton(style);
        int id = answers_.front();
        answers_.pop_front();
        return id;
    }
    // Fixed reply, as for the file dialog below: neither uses up a queued answer nor shows in
    // Boxes().
    int ShowAccessDenied(const std::string&, int) override { return DID_SKIP_THIS; }
    std::optional<std::string> ShowFileDialog(const FileDialogRequest&) override {
        return std::nullopt;
    }

private:
    // Guards answers_ and boxes_; mutable so the const Boxes() can lock it.
    mutable std::mutex mutex_;
    std::deque<int> answers_;
    std::vector<Box> boxes_;
    std::atomic<int> alarms_{0};
};

}  // namespace zv::test
