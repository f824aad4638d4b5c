#pragma once

// The 'Mark/Clear' modes dialog: which side the Mark and Clear buttons act
// on, and what the context menu's Mark all and Mark newer items do when
// clicked directly. OK stores all five values and writes all five profile
// keys, changed or not. Main thread only.

#include <QDialog>
#include <map>

class QRadioButton;

namespace zv {

// Control ids.
enum : int {
    DID_MARK_LEFT = 8100,
    DID_MARK_RIGHT = 8102,
    DID_MARK_ONLY = 8110,
    DID_MARK_COPY = 8112,
    DID_MARK_MOVE = 8114,
    DID_MARK_DELETE = 8116,
    DID_CLEAR_LEFT = 8120,
    DID_CLEAR_RIGHT = 8122,
    DID_CLEAR_BOTH = 8124,
    DID_MARK_NEW_ONLY = 8130,
    DID_MARK_NEW_COPY = 8132,
    DID_MARK_NEW_MOVE = 8134,
    DID_MARK_NEW_DELETE = 8136,
};

class MarkClearDialog : public QDialog {
    Q_OBJECT
public:
    explicit MarkClearDialog(QWidget* owner);

    // The radio button with a control id, or nullptr.
    QRadioButton* Radio(int id) const;

protected:
    void accept() override;

private:
    bool Checked(int id) const;

    std::map<int, QRadioButton*> radios_;
};

}  // namespace zv
