#pragma once

// The split bar of a container view: a splitter between the name pane and
// the data pane whose handle is drawn as a bar of its own, five pixels
// wide, and which never lets a pane collapse. Main thread only.

#include <QSplitter>

namespace zv {

class SplitBarHandle : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent*) override;
};

class SplitBar : public QSplitter {
public:
    explicit SplitBar(QWidget* parent);

protected:
    QSplitterHandle* createHandle() override;
};

}  // namespace zv
