#pragma once

// The client area of the main window: it holds the container views and the
// button bar, lays them out on every resize, paints its own background in
// the stored colour and accepts dropped colours.

#include <QWidget>
#include <functional>

#include "core/app_state.h"

namespace zv {

class ClientArea : public QWidget {
    Q_OBJECT
public:
    // The colours and font are app's, which outlives the area.
    ClientArea(AppState& app, QWidget* parent);
    std::function<void()> onResize;
    std::function<void()> onEscape;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    AppState& app_;
};

}  // namespace zv
