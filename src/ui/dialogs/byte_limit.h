#pragma once

// An entry field's limit in bytes, not characters: the profile records have
// fixed sizes, and a name with letters outside ASCII takes more bytes than
// characters. Typing or pasting past the limit is refused, so what the field
// shows is always what gets stored.

#include <QLineEdit>
#include <QValidator>

namespace zv {

class ByteLimitValidator : public QValidator {
public:
    ByteLimitValidator(int bytes, QObject* parent) : QValidator(parent), bytes_(bytes) {}
    State validate(QString& input, int&) const override {
        return input.toUtf8().size() <= bytes_ ? Acceptable : Invalid;
    }

private:
    int bytes_;
};

// Limits `field` to `bytes` bytes of UTF-8 (and as many characters).
inline void LimitBytes(QLineEdit* field, int bytes) {
    field->setMaxLength(bytes);
    field->setValidator(new ByteLimitValidator(bytes, field));
}

}  // namespace zv
