// ui_tests: GoogleTest over real widgets on the offscreen platform.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>

namespace {

QtMessageHandler previous = nullptr;

// The offscreen platform cannot raise windows; it says so on every raise().
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains("does not support raise()")) return;
    if (previous) previous(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    previous = qInstallMessageHandler(QuietHandler);
    // Whatever a window saves on closing lands in a scratch directory.
    char scratch[] = "/tmp/zorv-ui-tests-XXXXXX";
    if (!mkdtemp(scratch) || chdir(scratch) != 0) return 2;
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
