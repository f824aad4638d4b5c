#pragma once

// With ZORV_SCREENSHOT_DIR set, a widget is shown and saved there as a PNG
// file, for looking at it; nothing compares the pictures.

#include <QApplication>
#include <QDir>
#include <QWidget>

namespace zv::test {

inline void SaveShot(QWidget& w, const char* name) {
    const QString dir = qEnvironmentVariable("ZORV_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    w.show();
    QApplication::processEvents();
    w.grab().save(QDir(dir).filePath(QString(name) + ".png"));
}

}  // namespace zv::test
