#pragma once

// The Access denied dialog: shown when a copy, move or delete meets a
// protected file. Its result is the id of the button pressed (DID_ ids of
// ui_host.h); Esc and closing the window answer Cancel.

#include <QDialog>
#include <map>
#include <string>

class QLabel;
class QPushButton;

namespace zv {

class AccessDeniedDialog : public QDialog {
    Q_OBJECT
public:
    AccessDeniedDialog(const std::string& path, int actionCode, QWidget* owner);
    // The button with a dialog id (2, 8222, 8224, 8226, 8228, 9), or nullptr.
    QPushButton* ButtonById(int id) const;
    QString PathText() const;

protected:
    void reject() override;

private:
    QLabel* path_ = nullptr;
    std::map<int, QPushButton*> buttons_;
};

}  // namespace zv
