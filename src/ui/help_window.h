#pragma once

// The "Zorvalen Help" window: the contents and the index beside a page
// browser. Main thread only.

#include <QTextBrowser>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace zv {

// The help pages' style sheet in the colours of a palette.
QString HelpStyleSheet(const QPalette& palette);

// The page browser: its style sheet follows the palette.
class HelpBrowser : public QTextBrowser {
    Q_OBJECT
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int type, const QUrl& name) override;

protected:
    void changeEvent(QEvent* event) override;
};

// Where a window of `size` goes beside `owner` on `screen`: to its right,
// else to its left, else as far right as the screen allows; top edges level.
QPoint PlaceBeside(const QRect& owner, const QSize& size, const QRect& screen);

class HelpViewer : public QWidget {
    Q_OBJECT
public:
    explicit HelpViewer(QWidget* parent = nullptr);

    // Shows the page of a panel (an unknown id shows the general panel) and
    // brings the window up.
    void ShowPanel(int panelId);
    void ShowContents();
    void ShowIndex();

    // Where the shown panel's anchor starts in the page, in pixels.
    int AnchorTop() const;

    // The panel last asked for, and the page shown.
    int CurrentPanel() const { return panel_; }
    QTextBrowser* Browser() const { return browser_; }
    QTreeWidget* Contents() const { return contents_; }
    QListWidget* Index() const { return index_; }
    QTabWidget* Tabs() const { return tabs_; }

private:
    void BuildContents();
    void BuildIndex();
    void FilterIndex(const QString& text);
    void OpenFromTree(QTreeWidgetItem* item);
    void Present();
    void ScrollAnchorToTop();

    int panel_ = -1;
    QTabWidget* tabs_ = nullptr;
    QTreeWidget* contents_ = nullptr;
    QLineEdit* indexFilter_ = nullptr;
    QListWidget* index_ = nullptr;
    QTextBrowser* browser_ = nullptr;
};

}  // namespace zv
