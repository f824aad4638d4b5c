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

// ssh asks about an unknown host key for a typed word: the field starts
// empty and shows what is typed, and nothing but the user answers it.
TEST(AskpassDialog, AnUnknownHostKeyIsAskedNeverAnswered) {
    AskpassDialog dialog(QStringLiteral("The authenticity of host 'h' can't be established.\n"
                                        "Are you sure you want to continue connecting "
                                        "(yes/no/[fingerprint])?"),
                         false);
    ASSERT_NE(dialog.Field(), nullptr);
    EXPECT_EQ(dialog.Field()->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(dialog.Answer().isEmpty());
    dialog.Field()->setText(QStringLiteral("no"));
    EXPECT_EQ(dialog.Answer(), QStringLiteral("no"));
}

TEST(AskpassDialog, AConfirmationHasNoTextField) {
    AskpassDialog dialog(QStringLiteral("Allow use of key /k?"), true);
    EXPECT_EQ(dialog.Field(), nullptr);
    EXPECT_TRUE(dialog.Answer().isEmpty());
}

}  // namespace
}  // namespace zv
