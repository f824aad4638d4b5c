#pragma once

// The modeless progress dialog (18000) shown while work runs. Main thread only.

#include <QDialog>
#include <QTimer>

class QLabel;
class QPushButton;

namespace zv {

class AnimationView;

inline constexpr const char* kProgressTitle = "Zorvalen working...";
inline constexpr const char* kProgressFirstText = "Working...";

class ProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProgressDialog(QWidget* owner = nullptr);

    // Text item 10100: "Working..." at first, then the phase of the running work.
    void SetText(const QString& text);
    QString Text() const;

    int FrameIndex() const;
    bool TimerActive() const { return timer_.isActive(); }
    // One animation step (the one-second timer's; public so tests can step it).
    void Tick();

    QPushButton* CancelButton() const { return cancel_; }

signals:
    // Cancel, Esc or the window's close button: the owner asks ConfirmCancel
    // and closes the dialog itself when the cancellation is confirmed. The
    // dialog never closes itself on a cancel request.
    void cancelRequested();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QTimer timer_;
    AnimationView* animation_ = nullptr;
    QLabel* text_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace zv
