#pragma once

// The About box (dialog 19000), which also serves as the start-up logo.
// Main thread only.

#include <QDialog>
#include <QTimer>

#include "core/settings.h"  // kProgramVersion

class QLabel;

namespace zv {

class AnimationView;

inline constexpr const char* kProgramName = "Zorvalen";

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    // asLogo: the dialog counts LogoDisplayTime down and closes itself when it runs out.
    explicit AboutDialog(QWidget* owner, bool asLogo = false);

    bool IsLogo() const { return asLogo_; }
    int FrameIndex() const;
    bool TimerActive() const { return timer_.isActive(); }
    // One timer step (called by the one-second timer; public so tests can step it).
    void Tick();

    // Control texts by id (10000 name and version, 10002 notice), for tests.
    QString ItemText(int id) const;

protected:
    void done(int result) override;

private:
    bool asLogo_;
    QTimer timer_;
    AnimationView* animation_ = nullptr;
    QLabel* nameText_ = nullptr;
    QLabel* noticeText_ = nullptr;
};

// Help menu "About...": modal, closes only on OK (or Esc).
void ShowAboutBox(QWidget* owner);

// The start-up logo. Checks the conditions itself: shows the About box
// modally only when LogoDisplayTime is not 0 and DisplayLogo is 1, and then
// (shown or not) sets LogoDisplayTime to -1, so a later About box never
// counts down.
void ShowStartupLogo(QWidget* owner);

}  // namespace zv
