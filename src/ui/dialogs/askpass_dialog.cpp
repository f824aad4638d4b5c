#include "ui/dialogs/askpass_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zv {

AskpassDialog::AskpassDialog(const QString& prompt, bool confirm, QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Zorvalen - ssh"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(prompt, this);
    label->setWordWrap(true);
    layout->addWidget(label);
    if (!confirm) {
        field_ = new QLineEdit(this);
        // ssh's question about a host key it does not know wants a word
        // typed ("yes", "no" or the fingerprint), no secret: it is shown.
        // Nothing answers it but the user.
        const bool hostKeyQuestion = prompt.contains(QLatin1String("(yes/no"));
        field_->setEchoMode(hostKeyQuestion ? QLineEdit::Normal : QLineEdit::Password);
        layout->addWidget(field_);
    }
    auto* buttons = new QDialogButtonBox(confirm ? QDialogButtonBox::Yes | QDialogButtonBox::No
                                                 : QDialogButtonBox::Ok | QDialogButtonBox::Cancel,
                                         this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString AskpassDialog::Answer() const {
    return field_ ? field_->text() : QString();
}

bool StartedAsAskpass() {
    const char* mark = std::getenv("ZORVALEN_ASKPASS");
    return mark && std::strcmp(mark, "1") == 0;
}

int RunAskpass(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString prompt = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // ssh says "confirm" for a question that only wants yes or no.
    const char* kind = std::getenv("SSH_ASKPASS_PROMPT");
    const bool confirm = kind && std::strcmp(kind, "confirm") == 0;
    AskpassDialog dialog(prompt, confirm);
    if (dialog.exec() != QDialog::Accepted) return 1;
    const QByteArray answer = dialog.Answer().toLocal8Bit();
    std::fwrite(answer.constData(), 1, static_cast<std::size_t>(answer.size()), stdout);
    std::fputc('\n', stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace zv
