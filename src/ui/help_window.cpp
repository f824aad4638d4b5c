/*
 * Builds and drives the help window: a contents tree and a filtered index beside a browser for the
 * compiled-in pages. Choices in the tree or index, and the calls that open the window, end in
 * ShowPanel, which turns a panel number into a URL, loads it, selects its tree item and brings the
 * window up through Present. Links, Back and Forward act on the browser directly. Each change of
 * source then scrolls the page to its anchor, one turn of the event loop later. Colours come from
 * the palette when a page asks for its style sheet.
 */
#include "ui/help_window.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "ui/help.h"
#include "ui/help_pages.h"
#include "ui/images.h"

namespace zv {

namespace {

// Tree and index items both keep their panel under this role. Book items also use the next role,
// Qt::UserRole + 1, for their file name.
constexpr int kPanelRole = Qt::UserRole;
// Marks a book item. It cannot be 0, because panel 0 is a real page and toInt() also gives 0 for
// missing data.
constexpr int kNoPanel = -1;

}  // namespace

// The pages' style sheet comes from the palette, so the help reads as well
// under a dark desktop theme as under a light one.
QString HelpStyleSheet(const QPalette& palette) {
    const QString heading = palette.color(QPalette::Link).name();
    const QString muted = palette.color(QPalette::PlaceholderText).name();
    const QString marked = palette.color(QPalette::AlternateBase).name();
    // One arg() call with all three values replaces the markers in a single pass, and each %1 gets
    // the heading colour.
    return QString(
               "body { font-family: sans-serif; }\n"
               "h1 { color: %1; }\n"
               "h2 { color: %1; margin-top: 18px; }\n"
               "h3 { color: %1; }\n"
               "kbd, .key { font-family: monospace; font-weight: bold; }\n"
               ".note { color: %2; }\n"
               "table.keys td { padding-right: 12px; }\n"
               ".later { background: %3; padding: 4px; }\n")
        .arg(heading, muted, marked);
}

// Only the file name is compared, so a page gets the generated sheet whatever folder its link
// resolves to. Everything else is loaded in the usual way.
QVariant HelpBrowser::loadResource(int type, const QUrl& name) {
    if (type == QTextDocument::StyleSheetResource && name.fileName() == "style.css")
        return HelpStyleSheet(palette());
    return QTextBrowser::loadResource(type, name);
}

void HelpBrowser::changeEvent(QEvent* event) {
    QTextBrowser::changeEvent(event);
    // A new theme while a page is shown: the page takes its colours again.
    if (event->type() == QEvent::PaletteChange && !source().isEmpty()) reload();
}

// Qt::Window makes this a window of its own even with a parent; the parent still owns it, and
// Present may place it beside that parent. The widgets must exist before BuildContents and
// BuildIndex fill them.
HelpViewer::HelpViewer(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(kHelpTitle);
    setWindowIcon(ZorvalenIcon());
    resize(820, 560);

    tabs_ = new QTabWidget(this);
    contents_ = new QTreeWidget(tabs_);
    contents_->setHeaderHidden(true);
    // Contents must stay tab 0 and Index tab 1, since ShowContents and ShowIndex select them by
    // number.
    tabs_->addTab(contents_, "&Contents");

    auto* indexPage = new QWidget(tabs_);
    indexFilter_ = new QLineEdit(indexPage);
    indexFilter_->setPlaceholderText("Type a word to look for");
    indexFilter_->setClearButtonEnabled(true);
    index_ = new QListWidget(indexPage);
    auto* indexLayout = new QVBoxLayout(indexPage);
    indexLayout->setContentsMargins(0, 0, 0, 0);
    indexLayout->addWidget(indexFilter_);
    indexLayout->addWidget(index_);
    tabs_->addTab(indexPage, "&Index");

    browser_ = new HelpBrowser(this);
    browser_->setOpenExternalLinks(true);
    browser_->setSearchPaths({":/help"});

    auto* back = new QPushButton("&Back", this);
    auto* forward = new QPushButton("&Forward", this);
    // There is no history yet; from here on the browser's two signals switch the buttons.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward, &QPushButton::clicked, browser_, &QTextBrowser::forward);
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(back);
    buttons->addWidget(forward);
    buttons->addStretch(1);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(tabs_);
    splitter->addWidget(browser_);
    // Extra width goes to the browser, while the tabs keep theirs. The starting sizes 240 and 580
    // add up to the window's 820.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({240, 580});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(splitter, 1);

    BuildContents();
    BuildIndex();
    // Activation covers the keyboard and the next connection a plain click. Where one action
    // raises both signals, the same page is merely shown again.
    connect(contents_, &QTreeWidget::itemActivated, this, &HelpViewer::OpenFromTree);
    connect(contents_, &QTreeWidget::itemClicked, this, &HelpViewer::OpenFromTree);
    connect(indexFilter_, &QLineEdit::textChanged, this, &HelpViewer::FilterIndex);
    // Enter opens the first entry the filter has left visible, and does nothing when all are
    // hidden.
    connect(indexFilter_, &QLineEdit::returnPressed, this, [this] {
        for (int i = 0; i < index_->count(); ++i) {
            if (!index_->item(i)->isHidden()) {
                ShowPanel(index_->item(i)->data(kPanelRole).toInt());
                return;
            }
        }
    });
    auto openIndexItem = [this](QListWidgetItem* item) {
        ShowPanel(item->data(kPanelRole).toInt());
    };
    connect(index_, &QListWidget::itemActivated, this, openIndexItem);
    connect(index_, &QListWidget::itemClicked, this, openIndexItem);

    // Esc and Ctrl+W close the window, as in other help viewers.
    for (const QKeySequence& key :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W),
          QKeySequence(QKeySequence::Close)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, &QWidget::close);
    // A page lays itself out again once the window has its size; only then
    // can its anchor be brought to the top.
    connect(browser_, &QTextBrowser::sourceChanged, this,
            [this] { QTimer::singleShot(0, this, &HelpViewer::ScrollAnchorToTop); });
}

// Gives the anchor's distance from the top of the document, or 0 when the URL has no fragment or
// the page has no such anchor, so the page then starts at its top.
int HelpViewer::AnchorTop() const {
    const QString name = browser_->source().fragment();
    if (name.isEmpty()) return 0;
    const QTextDocument* doc = browser_->document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        // Anchor names belong to the character format, so each text fragment is checked; the
        // position comes from the whole block, which keeps the heading line in view.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (!it.fragment().charFormat().anchorNames().contains(name)) continue;
            const QRectF box = doc->documentLayout()->blockBoundingRect(block);
            return static_cast<int>(box.top());
        }
    }
    return 0;
}

void HelpViewer::ScrollAnchorToTop() {
    // QTextBrowser only makes the anchor visible, often on the last line;
    // the section the user asked for starts at the top of the panel.
    QScrollBar* bar = browser_->verticalScrollBar();
    // A section near the end cannot reach the top: with an anchor at 1500 and a maximum of 1200
    // the bar stops at 1200.
    bar->setValue(std::min(AnchorTop(), bar->maximum()));
}

void HelpViewer::BuildContents() {
    for (const HelpBook& book : HelpBooks()) {
        auto* bookItem = new QTreeWidgetItem(contents_, {QString(book.title)});
        bookItem->setData(0, kPanelRole, kNoPanel);
        bookItem->setData(0, Qt::UserRole + 1, QString(book.file));
        for (const HelpPage& page : HelpPages()) {
            // Making one side a QString compares the characters; two char pointers would compare
            // addresses.
            if (QString(page.file) != book.file) continue;
            auto* pageItem = new QTreeWidgetItem(bookItem, {QString(page.title)});
            pageItem->setData(0, kPanelRole, page.panel);
        }
    }
}

void HelpViewer::BuildIndex() {
    struct Entry {
        QString word;
        int panel;
    };
    // A page gives one entry for its title and one for each keyword, so 32100 yields "Getting
    // help", "help" and "F1".
    std::vector<Entry> entries;
    for (const HelpPage& page : HelpPages()) {
        entries.push_back({page.title, page.panel});
        for (const QString& word : QString(page.keywords).split(';', Qt::SkipEmptyParts))
            entries.push_back({word.trimmed(), page.panel});
    }
    // Quotes, dots and stars in front of a word do not decide where it is listed.
    auto sortKey = [](const QString& word) {
        // "{ahrs}" is sorted as "ahrs}" and ".zvl" as "zvl". A word such as "*.*" leaves an empty
        // key and comes first.
        qsizetype i = 0;
        while (i < word.size() && !word[i].isLetterOrNumber()) ++i;
        return word.mid(i);
    };
    // The stable sort keeps equal words in page order, so "wildcards" lists 23600, 23604 and 23606
    // in that sequence.
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        return QString::compare(sortKey(a.word), sortKey(b.word), Qt::CaseInsensitive) < 0;
    });
    for (const Entry& e : entries) {
        const QString shownTitle = HelpPanelTitle(e.panel);
        // A keyword is followed by its page's title, which tells equal keywords apart; a title is
        // not repeated after itself.
        const QString text = e.word == shownTitle ? e.word : e.word + " \u2013 " + shownTitle;
        auto* item = new QListWidgetItem(text, index_);
        item->setData(kPanelRole, e.panel);
    }
}

// Entries are hidden and not removed, so an empty filter brings them all back in order. The match
// covers the shown text, so "getting" also finds the "F1" entry through its page title.
void HelpViewer::FilterIndex(const QString& text) {
    const QString wanted = text.trimmed();
    for (int i = 0; i < index_->count(); ++i) {
        QListWidgetItem* item = index_->item(i);
        item->setHidden(!wanted.isEmpty() && !item->text().contains(wanted, Qt::CaseInsensitive));
    }
}

void HelpViewer::OpenFromTree(QTreeWidgetItem* item) {
    if (!item) return;
    const int panel = item->data(0, kPanelRole).toInt();
    if (panel != kNoPanel) {
        ShowPanel(panel);
        return;
    }
    // A book: its first page.
    if (item->childCount() > 0) ShowPanel(item->child(0)->data(0, kPanelRole).toInt());
}

// An id without a page is replaced by the general panel before it is stored, so panel_ and the
// tree selection agree with the page loaded.
void HelpViewer::ShowPanel(int panelId) {
    QUrl url = HelpPanelUrl(panelId);
    if (url.isEmpty()) {
        panelId = kPanelGeneral;
        url = HelpPanelUrl(panelId);
    }
    panel_ = panelId;
    browser_->setSource(url);
    // Keep the contents in step with the page shown.
    for (int b = 0; b < contents_->topLevelItemCount(); ++b) {
        QTreeWidgetItem* book = contents_->topLevelItem(b);
        for (int c = 0; c < book->childCount(); ++c) {
            if (book->child(c)->data(0, kPanelRole).toInt() == panelId) {
                // Setting the current item raises neither itemClicked nor itemActivated, so this
                // does not lead back into ShowPanel.
                contents_->setCurrentItem(book->child(c));
                contents_->scrollToItem(book->child(c));
            }
        }
    }
    Present();
}

// Contents and Index start afresh: the first page, and no filter left
// from the last search.
void HelpViewer::ShowContents() {
    // Clearing the field runs FilterIndex through textChanged, which shows every entry again.
    indexFilter_->clear();
    ShowPanel(kPanelExtendedHelp);
    tabs_->setCurrentIndex(0);
    contents_->expandAll();
    Present();
    contents_->setFocus();
}

void HelpViewer::ShowIndex() {
    indexFilter_->clear();
    ShowPanel(kPanelExtendedHelp);
    tabs_->setCurrentIndex(1);
    Present();
    // The focus goes to the filter, so the user can type a word at once.
    indexFilter_->setFocus();
    indexFilter_->selectAll();
}

// Tries the right of the owner, then the left, then a screen edge. QRect::right() is left + width
// - 1, hence the added ones. With an owner from 100 to 899 and a help width of 820, a screen 1920
// wide gives x = 900. On one 1024 wide neither side fits; 124 pixels are free on the right and 100
// on the left, so x = 1024 - 820 = 204.
QPoint PlaceBeside(const QRect& owner, const QSize& size, const QRect& screen) {
    // std::clamp needs its lower bound not above the upper one. For a window taller than the
    // screen the inner max ensures that, and the window starts at the screen's top.
    const int y = std::clamp(owner.top(), screen.top(),
                             std::max(screen.top(), screen.bottom() + 1 - size.height()));
    if (owner.right() + 1 + size.width() <= screen.right() + 1) return {owner.right() + 1, y};
    if (owner.left() - size.width() >= screen.left()) return {owner.left() - size.width(), y};
    // No room on either side: against the screen's edge on the side with
    // more room, as little over the owner as the screen allows.
    const int roomRight = screen.right() - owner.right();
    const int roomLeft = owner.left() - screen.left();
    if (roomRight >= roomLeft)
        return {std::max(screen.left(), screen.right() + 1 - size.width()), y};
    return {screen.left(), y};
}

void HelpViewer::Present() {
    // A minimized window still counts as visible, so show() alone would not restore it.
    if (isMinimized()) showNormal();
    // Placed only when it comes up from hidden, so a window the user has moved stays put while
    // pages change.
    if (!isVisible()) {
        // Beside the window it explains (a dialog, or the main window), so
        // that both can be read at once; with no window manager this is
        // the only placement there is.
        QWidget* owner = QApplication::activeModalWidget();
        // A modal dialog comes first, then the active window, then the parent. The help window
        // itself is ruled out, as it cannot stand beside itself.
        if (!owner || owner == this) owner = QApplication::activeWindow();
        if (!owner || owner == this) owner = parentWidget() ? parentWidget()->window() : nullptr;
        if (owner && owner->isVisible()) {
            QScreen* screen = owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
            const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
            // The size is only ever reduced to the free screen area, and it is set before the move
            // because the position depends on it.
            const QSize size(std::min(width(), room.width()), std::min(height(), room.height()));
            resize(size);
            move(
                PlaceBeside(owner->frameGeometry(), frameGeometry().size().expandedTo(size), room));
        }
    }
    show();
    raise();
    activateWindow();
}

}  // namespace zv
