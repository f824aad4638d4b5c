#pragma once

// The dialog that answers ssh's questions for the desktop program: ssh
// starts this program as its SSH_ASKPASS (marked by ZORVALEN_ASKPASS=1)
// with the prompt as its argument, for a password or passphrase, or for a
// yes/no confirmation. The answer goes to standard output, and nowhere
// else: it is never logged or kept.

#include <QDialog>
#include <QString>

class QLineEdit;

namespace zv {

class AskpassDialog : public QDialog {
    Q_OBJECT
public:
    // `confirm`: a question answered by the buttons alone (no text field).
    AskpassDialog(const QString& prompt, bool confirm, QWidget* owner = nullptr);

    QString Answer() const;
    QLineEdit* Field() const { return field_; }

private:
    QLineEdit* field_ = nullptr;
};

// Whether this start of the program is ssh asking (ZORVALEN_ASKPASS=1).
bool StartedAsAskpass();

// Shows the dialog for argv[1] and writes the answer and a line feed to
// standard output. 0 when answered, 1 when cancelled.
int RunAskpass(int argc, char** argv);

}  // namespace zv
