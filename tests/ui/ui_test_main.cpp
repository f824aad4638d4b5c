// The UI tests need one QApplication for the whole run; they run in a
// scratch directory so that nothing the window saves lands in the tree.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <string>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char scratch[] = "/tmp/zorv-ui-tests-XXXXXX";
    if (mkdtemp(scratch) && chdir(scratch) != 0) return 2;
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
