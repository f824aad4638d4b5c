// ui_tests: GoogleTest over real widgets on the offscreen platform.
#include <ftw.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <string>

namespace {

QtMessageHandler previous = nullptr;

// The offscreen platform cannot raise windows; it says so on every raise().
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains("does not support raise()")) return;
    if (previous) previous(type, context, message);
}

int RemoveOne(const char* path, const struct stat*, int, struct FTW*) {
    ::remove(path);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    previous = qInstallMessageHandler(QuietHandler);
    // Whatever a window saves on closing, and what Qt's file dialog remembers,
    // lands in a scratch directory: never in the user's own configuration, and
    // never left for the next run to find.
    char scratch[] = "/tmp/zorv-ui-tests-XXXXXX";
    if (!mkdtemp(scratch) || chdir(scratch) != 0) return 2;
    const std::string config = std::string(scratch) + "/config";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    int rc;
    {
        QApplication app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        ::testing::InitGoogleTest(&argc, argv);
        rc = RUN_ALL_TESTS();
    }
    if (chdir("/") == 0) nftw(scratch, RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    return rc;
}
