#include "ui/dialogs/progress_dialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/dialogs/animation_view.h"
#include "ui/help/help.h"
#include "ui/window/images.h"

namespace zv {

namespace {

constexpr int kIdText = 10100;
constexpr int kIdCancel = 2;

// The longest phase text the work writes: the text line is made wide enough
// for it, so the dialog keeps its size from phase to phase.
constexpr const char* kWidestPhase = "Selecting newer container entries";
// And the longest count a pass shows beside its phase.
constexpr const char* kWidestCount =
    "Reading directories: 4,294,967,295 files left, 4,294,967,295 right";

}  // namespace

ProgressDialog::ProgressDialog(QWidget* owner) : QDialog(owner) {
    setWindowTitle(kProgressTitle);
    setModal(false);
    // The keyboard stays where the user was working; Esc there cancels too.
    setAttribute(Qt::WA_ShowWithoutActivating);

    animation_ = new AnimationView(this);
    SetControlId(animation_, kBitmapAnimation);
    text_ = new QLabel(kProgressFirstText, this);
    text_->setAlignment(Qt::AlignCenter);
    text_->setMinimumWidth(std::max(text_->fontMetrics().horizontalAdvance(kWidestPhase),
                                    text_->fontMetrics().horizontalAdvance(kWidestCount)) +
                           16);
    SetControlId(text_, kIdText);

    cancel_ = new QPushButton("Cancel", this);
    cancel_->setDefault(true);
    cancel_->setAutoDefault(true);
    SetControlId(cancel_, kIdCancel);
    connect(cancel_, &QPushButton::clicked, this, &ProgressDialog::cancelRequested);

    auto* top = new QHBoxLayout;
    top->addWidget(animation_, 0, Qt::AlignLeft | Qt::AlignVCenter);
    top->addWidget(text_, 1);
    top->addSpacing(animation_->width());  // keeps the text centred in the dialog
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(cancel_);
    bottom->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(6);
    layout->addLayout(bottom);

    setMinimumSize(DialogUnitsToPixels(this, 159, 62));

    timer_.setInterval(kAnimationIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &ProgressDialog::Tick);
    timer_.start();
}

void ProgressDialog::SetText(const QString& text) {
    text_->setText(text);
}

QString ProgressDialog::Text() const {
    return text_->text();
}

int ProgressDialog::FrameIndex() const {
    return animation_->FrameIndex();
}

void ProgressDialog::Tick() {
    animation_->Advance();
}

void ProgressDialog::reject() {
    // Esc asks, like Cancel; only the owner closes the dialog.
    emit cancelRequested();
}

void ProgressDialog::closeEvent(QCloseEvent* event) {
    // The window manager's close button asks like Cancel; a close() by the
    // owner (the busy state has ended) goes through.
    if (event->spontaneous()) {
        event->ignore();
        emit cancelRequested();
        return;
    }
    // Not QDialog's handler: that would run reject(), which only asks.
    timer_.stop();
    event->accept();
}

void ProgressDialog::hideEvent(QHideEvent* event) {
    timer_.stop();
    QDialog::hideEvent(event);
}

void ProgressDialog::showEvent(QShowEvent* event) {
    if (!timer_.isActive()) timer_.start();
    QDialog::showEvent(event);
}

}  // namespace zv
