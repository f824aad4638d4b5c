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
    // asLogo: the start-up logo. It takes LogoDisplayTime as its own time
    // (start-up sets the option to -1 as soon as the logo is up, since the
    // logo does not hold start-up up), counts it down and closes itself when
    // it runs out; a click or a key closes it earlier. The logo is not
    // modal: the window's work and the progress dialog's Cancel go on
    // under it.
    explicit AboutDialog(QWidget* owner, bool asLogo = false);

    bool IsLogo() const { return asLogo_; }
    // The logo's time left in milliseconds (-1: until dismissed).
    int32_t Remaining() const { return remaining_; }
    int FrameIndex() const;
    bool TimerActive() const { return timer_.isActive(); }
    // One timer step (called by the one-second timer; public so tests can step it).
    void Tick();

    // Control texts by id (10000 name and version, 10002 notice), for tests.
    QString ItemText(int id) const;

protected:
    void done(int result) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool asLogo_;
    int32_t remaining_ = -1;
    QTimer timer_;
    AnimationView* animation_ = nullptr;
    QLabel* nameText_ = nullptr;
    QLabel* noticeText_ = nullptr;
};

// Help menu "About...": modal, closes only on OK (or Esc).
void ShowAboutBox(QWidget* owner);

// The start-up logo. Checks the conditions itself: shows the About box as
// the logo, without waiting for it and without blocking other windows, only
// when LogoDisplayTime is not 0 and DisplayLogo is 1, and then (shown or
// not) sets LogoDisplayTime to -1, so a later About box never counts down.
// Returns the logo shown (it deletes itself when it closes), or nullptr.
AboutDialog* ShowStartupLogo(QWidget* owner);

}  // namespace zv
