/*
 * Shows message boxes described by a style word and answers with MBID_ ids, using Qt's own message
 * box underneath. MakeMessageBox() translates the style into Qt buttons, icon, default and escape
 * button; once the box has closed, MessageBoxAnswer() translates the clicked button back, using
 * the same style. ShowMessageBox() runs the whole sequence and waits for the answer.
 */
#include "ui/dialogs/message_box.h"

#include <QAbstractButton>
#include <algorithm>

#include "core/ui_host.h"

namespace zv {

namespace {
// Gives 0 when no single answer suits Esc: Abort, Retry and Ignore together hold neither Cancel
// nor No. MakeMessageBox() then sets no escape button.
int EscapeAnswer(uint32_t style) {
    auto list = StyleButtons(style);
    auto has = [&](int id) { return std::find(list.begin(), list.end(), id) != list.end(); };
    if (has(MBID_CANCEL)) return MBID_CANCEL;
    if (has(MBID_NO)) return MBID_NO;
    return list.size() == 1 ? list.front() : 0;
}
}  // namespace

// Not reversible by itself, as MBID_OK and MBID_ENTER share one Qt button. An unknown id gives
// NoButton, which adds nothing to a button set.
QMessageBox::StandardButton StandardButtonFor(int mbid) {
    switch (mbid) {
        case MBID_OK:
        case MBID_ENTER:
            return QMessageBox::Ok;
        case MBID_CANCEL:
            return QMessageBox::Cancel;
        case MBID_ABORT:
            return QMessageBox::Abort;
        case MBID_RETRY:
            return QMessageBox::Retry;
        case MBID_IGNORE:
            return QMessageBox::Ignore;
        case MBID_YES:
            return QMessageBox::Yes;
        case MBID_NO:
            return QMessageBox::No;
        case MBID_YESALL:
            return QMessageBox::YesToAll;
        case MBID_NOALL:
            return QMessageBox::NoToAll;
        case MBID_HELP:
            return QMessageBox::Help;
        default:
            return QMessageBox::NoButton;
    }
}

QMessageBox::Icon IconFor(uint32_t style) {
    // The mask drops the style's other bits, so they cannot disturb the comparison.
    switch (style & MB_ICONMASK) {
        case MB_ICONQUESTION:
            return QMessageBox::Question;
        case MB_WARNING:
            return QMessageBox::Warning;
        case MB_INFORMATION:
            return QMessageBox::Information;
        case MB_CRITICAL:
            return QMessageBox::Critical;
        default:
            return QMessageBox::NoIcon;
    }
}

// The caller has to delete the box; a non-null owner also deletes it as its Qt parent.
QMessageBox* MakeMessageBox(QWidget* owner, const std::string& text, const std::string& title,
                            uint32_t style) {
    auto* box = new QMessageBox(owner);
    // Modal to the window only: the help window beside it answers, so the
    // user can read the help before answering.
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(QString::fromStdString(title));
    box->setText(QString::fromStdString(text));
    box->setIcon(IconFor(style));
    box->setTextFormat(Qt::PlainText);
    QMessageBox::StandardButtons buttons;
    for (int id : StyleButtons(style)) buttons |= StandardButtonFor(id);
    // Must precede the default and escape buttons, since Qt looks both up among the buttons
    // already in the box.
    box->setStandardButtons(buttons);
    box->setDefaultButton(StandardButtonFor(DefaultButton(style)));
    // Esc and the window's close answer as Cancel, else No, else the only button.
    if (int escape = EscapeAnswer(style)) box->setEscapeButton(StandardButtonFor(escape));
    return box;
}

int MessageBoxAnswer(const QMessageBox& box, uint32_t style) {
    QAbstractButton* clicked = box.clickedButton();
    QMessageBox::StandardButton pressed =
        clicked ? box.standardButton(clicked) : QMessageBox::NoButton;
    // Searching the style's own ids settles the shared Ok button: a style that lists MBID_ENTER
    // gets MBID_ENTER back, not MBID_OK.
    for (int id : StyleButtons(style))
        if (StandardButtonFor(id) == pressed) return id;
    // Closed without a button.
    int escape = EscapeAnswer(style);
    // Where Esc has no answer of its own, the caller gets MBID_CANCEL even if the style has no
    // such button.
    return escape ? escape : MBID_CANCEL;
}

int ShowMessageBox(QWidget* owner, const std::string& text, const std::string& title,
                   uint32_t style) {
    QMessageBox* box = MakeMessageBox(owner, text, title, style);
    // The return value is left aside because it is Qt's button code, not an MBID_ id.
    box->exec();
    int answer = MessageBoxAnswer(*box, style);
    // Only after the answer is read, as the clicked button belongs to the box.
    delete box;
    return answer;
}

}  // namespace zv
