#include "ui/dialogs/askpass_dialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>

namespace zv {
namespace {

TEST(AskpassDialog, APasswordIsTypedHiddenAndAnsweredAsTyped) {
    AskpassDialog dialog(QStringLiteral("Enter passphrase for key '/k':"), false);
    ASSERT_NE(dialog.Field(), nullptr);
    EXPECT_EQ(dialog.Field()->echoMode(), QLineEdit::Password);
    dialog.Field()->setText(QStringLiteral("s3cret \"quoted\""));
    EXPECT_EQ(dialog.Answer(), QStringLiteral("s3cret \"quoted\""));
}

TEST(AskpassDialog, AConfirmationHasNoTextField) {
    AskpassDialog dialog(QStringLiteral("Allow use of key /k?"), true);
    EXPECT_EQ(dialog.Field(), nullptr);
    EXPECT_TRUE(dialog.Answer().isEmpty());
}

}  // namespace
}  // namespace zv
