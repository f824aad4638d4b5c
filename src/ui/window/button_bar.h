#pragma once

// The row of eight push buttons along the bottom of the client area. The
// buttons never react to Space or Enter (the function keys reach them
// through the main window's shortcuts); Tab, Backtab and the arrow keys
// move the focus, Esc asks to cancel running work.

#include <QPushButton>
#include <array>
#include <functional>

#include "core/side.h"

namespace zv {

struct ButtonSpec {
    int id;
    const char* text;
    int helpPanel;
};

inline constexpr int kButtonBarSize = 8;
extern const std::array<ButtonSpec, kButtonBarSize> kButtonBar;

// Help panel of the button at `index`; any index outside the bar gets the general one.
int ButtonHelpPanel(int index);

class BarButton : public QPushButton {
    Q_OBJECT
public:
    BarButton(int index, QWidget* parent);
    int Index() const { return index_; }

signals:
    // Where Tab (left container), Backtab (right container) or an arrow key sends the focus.
    void focusSide(zv::Side side);
    void focusButton(int index);
    void escapePressed();
    void helpRequested(int panel);

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    // Stores this button's colours and font and writes the button records.
    void StoreAppearance(bool colorsChanged, bool fontChanged);

    int index_;
};

class ButtonBar {
public:
    explicit ButtonBar(QWidget* parent);
    BarButton* Button(int index) const { return buttons_[index]; }
    // The button with command `id`, or nullptr.
    BarButton* ById(int id) const;
    const std::array<BarButton*, kButtonBarSize>& Buttons() const { return buttons_; }

private:
    std::array<BarButton*, kButtonBarSize> buttons_{};
};

}  // namespace zv
