/*
 * Builds one dialog used in two ways: as a modal About box run on the stack, and as a modeless
 * start-up logo that closes itself after a set time or at a key or click. The constructor lays out
 * the texts, pictures, animation and OK button, then starts one timer that drives both the
 * animation and the logo's countdown. The logo's display time comes from the shared application
 * state, which is read during construction and overwritten once the start-up call is over.
 */
#include "ui/dialogs/about_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/app_state.h"
#include "ui/dialogs/animation_view.h"
#include "ui/help/help.h"
#include "ui/window/command_ids.h"
#include "ui/window/images.h"

namespace zv {

namespace {

constexpr int kIdName = 10000;
constexpr int kIdNotice = 10002;

constexpr const char* kNotice = "Copyright \u00a9 The Zorvalen developers";
constexpr const char* kContact1 = "Free to use, copy and share.";
constexpr const char* kContact2 = "Report problems and ideas to the";
constexpr const char* kContact3 = "Zorvalen project's issue tracker.";

QLabel* CenteredText(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel* Picture(const QPixmap& pixmap, int id, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(pixmap);
    // The size is taken in device-independent pixels: a pixmap 128 pixels wide with a pixel ratio
    // of 2 gets a label 64 wide, so it is not shown with empty space around it.
    label->setFixedSize(pixmap.deviceIndependentSize().toSize());
    SetControlId(label, id);
    return label;
}

}  // namespace

AboutDialog::AboutDialog(QWidget* owner, bool asLogo) : QDialog(owner), asLogo_(asLogo) {
    setWindowTitle("About Zorvalen");
    // The About box blocks its owner only, so that its help stays usable.
    setWindowModality(asLogo ? Qt::NonModal : Qt::WindowModal);
    if (asLogo) remaining_ = App().LogoDisplayTime;

    nameText_ = CenteredText(QString("%1 %2").arg(kProgramName, kProgramVersion), this);
    SetControlId(nameText_, kIdName);
    QFont big = nameText_->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.4);
    nameText_->setFont(big);
    noticeText_ = CenteredText(kNotice, this);
    SetControlId(noticeText_, kIdNotice);

    animation_ = new AnimationView(this);
    SetControlId(animation_, kBitmapAnimation);

    auto* ok = new QPushButton("&OK", this);
    ok->setDefault(true);
    ok->setAutoDefault(true);
    SetControlId(ok, 1);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* titleRow = new QHBoxLayout;
    titleRow->addStretch(1);
    titleRow->addWidget(Picture(EmblemPixmap(), kBitmapEmblem, this));
    titleRow->addSpacing(4);
    titleRow->addWidget(nameText_);
    titleRow->addStretch(1);

    // The animation sits in the lower-left corner, the OK button in the
    // middle; an equal space on the right keeps the button centred.
    auto* bottomRow = new QHBoxLayout;
    bottomRow->addWidget(animation_, 0, Qt::AlignLeft | Qt::AlignBottom);
    bottomRow->addStretch(1);
    bottomRow->addWidget(ok, 0, Qt::AlignBottom);
    bottomRow->addStretch(1);
    // The width is read once, here, so the button is centred only for the size the animation has
    // at this point.
    bottomRow->addSpacing(animation_->width());

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(titleRow);
    layout->addWidget(CenteredText("A directory matching utility.", this));
    layout->addSpacing(8);
    layout->addWidget(Picture(LogoPixmap(), kBitmapLogo, this), 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    layout->addWidget(noticeText_);
    layout->addSpacing(4);
    layout->addWidget(CenteredText(kContact1, this));
    layout->addWidget(CenteredText(kContact2, this));
    layout->addWidget(CenteredText(kContact3, this));
    layout->addStretch(1);
    layout->addLayout(bottomRow);

    setMinimumSize(DialogUnitsToPixels(this, 190, 190));
    InstallDialogHelp(this, DLG_ABOUT);

    timer_.setInterval(kAnimationIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &AboutDialog::Tick);
    timer_.start();
}

int AboutDialog::FrameIndex() const {
    return animation_->FrameIndex();
}

// The countdown moves in whole timer intervals, so the logo may stay a little longer than asked.
// With an interval of 100 and a time of 250, the rest goes 150, 50, -50 and the third tick closes
// it.
void AboutDialog::Tick() {
    // Only the start-up logo counts down; the About box from the Help menu
    // stays until it is dismissed.
    if (asLogo_ && remaining_ > 0) {
        remaining_ -= kAnimationIntervalMs;
        if (remaining_ <= 0) {
            timer_.stop();
            accept();
        }
    }
    // This also runs on the tick that closes the logo; the object still exists then, because
    // delete-on-close defers the deletion to the event loop.
    animation_->Advance();
}

// Answers for the name and the notice only; another id gives a null string.
QString AboutDialog::ItemText(int id) const {
    if (id == kIdName) return nameText_->text();
    if (id == kIdNotice) return noticeText_->text();
    return {};
}

// Accepting and rejecting both end here, so the timer stops whichever way the box is dismissed.
void AboutDialog::done(int result) {
    timer_.stop();
    QDialog::done(result);
}

void AboutDialog::mousePressEvent(QMouseEvent* event) {
    if (asLogo_) {
        accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void AboutDialog::keyPressEvent(QKeyEvent* event) {
    // F1 still asks for the help of the box.
    if (asLogo_ && event->key() != Qt::Key_F1) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ShowAboutBox(QWidget* owner) {
    AboutDialog dialog(owner, false);
    dialog.exec();
}

// Returns null when no logo is due. Otherwise the dialog deletes itself on closing, so the pointer
// must not be used after that.
AboutDialog* ShowStartupLogo(QWidget* owner) {
    AppState& app = App();
    AboutDialog* logo = nullptr;
    if (app.LogoDisplayTime != 0 && app.DisplayLogo == 1) {
        logo = new AboutDialog(owner, true);
        logo->setAttribute(Qt::WA_DeleteOnClose);
        logo->show();
    }
    // Must come after the construction above, which copies the display time into the countdown.
    app.LogoDisplayTime = -1;
    return logo;
}

}  // namespace zv
