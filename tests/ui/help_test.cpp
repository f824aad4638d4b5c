// Help: every panel the tables name has a page with its anchor, and the
// window shows it.
#include "ui/help.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <map>
#include <set>

#include "core/ui_host.h"
#include "ui/help_pages.h"
#include "ui/help_window.h"
#include "ui/message_box.h"

namespace zv {
namespace {

// Every panel id reachable through the help tables and the fixed panels.
std::set<int> AllPanels() {
    std::set<int> panels(FixedHelpPanels().begin(), FixedHelpPanels().end());
    for (const CommandHelp& c : CommandHelpTable()) panels.insert(c.panel);
    // Each dialog gives panels in two ways, one for every listed control and one in `other`, and
    // both are taken. A dialog with an empty control list still adds its `other` panel.
    for (const DialogHelpEntry& d : DialogHelpTable()) {
        panels.insert(d.other);
        for (const ControlHelp& c : d.controls) panels.insert(c.panel);
    }
    // Added by hand, so the set holds this panel whether or not a table or the fixed list names
    // it. The set drops repeats, so the loops that use it visit a shared panel once.
    panels.insert(kPanelUsingHelp);
    return panels;
}

// Anchor names are a property of the characters, not of the block, so the walk goes down to the
// fragments. One fragment can carry several names, and each goes into the set.
std::set<QString> AnchorsOf(const QTextDocument& doc) {
    std::set<QString> anchors;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            for (const QString& name : it.fragment().charFormat().anchorNames())
                anchors.insert(name);
        }
    }
    return anchors;
}

// The text of the block (the heading) that holds an anchor.
QString HeadingOf(const QTextDocument& doc, const QString& anchor) {
    // Blocks are visited in document order and the first one with the anchor wins. The whole
    // block's text comes back, trimmed, even if the anchor covers only part of it; an unknown
    // anchor gives an empty string.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().anchorNames().contains(anchor))
                return b.text().trimmed();
        }
    }
    return {};
}

// Needs no window: each panel id is followed to a URL, the URL's path to a resource file, and its
// fragment to an anchor in that file.
TEST(HelpTest, EveryPanelOfTheTablesHasAPageWithItsAnchor) {
    // Must come before the first open, because the pages are read through ":" paths and those find
    // only registered resources.
    InitHelpResources();
    for (int panel : AllPanels()) {
        SCOPED_TRACE(panel);
        const QUrl url = HelpPanelUrl(panel);
        // An ASSERT ends the test at the first panel without a URL or a file, since the checks
        // after it would read an empty document. The EXPECTs further down let the loop go on.
        ASSERT_FALSE(url.isEmpty());
        // QFile knows a resource by its leading colon, not by a qrc URL, so a URL path of
        // /help/window.html is opened as :/help/window.html.
        QFile file(":" + url.path());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << url.toString().toStdString();
        QTextDocument doc;
        doc.setHtml(QString::fromUtf8(file.readAll()));
        EXPECT_TRUE(AnchorsOf(doc).count(url.fragment())) << url.toString().toStdString();
        // The contents and the index name a page by the heading it carries.
        EXPECT_EQ(HeadingOf(doc, url.fragment()).toStdString(),
                  HelpPanelTitle(panel).toStdString());
    }
}

// The window isn't closed between panels, so each round after the first also tests the move away
// from the panel before it.
TEST(HelpTest, ShowHelpPanelShowsThePanelInTheHelpWindow) {
    for (int panel : AllPanels()) {
        SCOPED_TRACE(panel);
        ShowHelpPanel(panel);
        // The cast gives null for no window as well as for a window of another class, and the
        // ASSERT stops the test before the pointer is used.
        auto* viewer = qobject_cast<HelpViewer*>(HelpWindow());
        ASSERT_NE(viewer, nullptr);
        EXPECT_EQ(viewer->windowTitle(), "Zorvalen Help");
        EXPECT_EQ(viewer->CurrentPanel(), panel);
        EXPECT_EQ(viewer->Browser()->source(), HelpPanelUrl(panel));
        EXPECT_FALSE(viewer->Browser()->toPlainText().trimmed().isEmpty());
        // The section asked for starts at the top of the panel, as far as
        // the page can scroll.
        QApplication::processEvents();
        // A section near the end of a page can't reach the top. With an anchor at 900 and a scroll
        // maximum of 700 the bar must stand at 700; with an anchor at 300 it must stand at 300.
        const QScrollBar* bar = viewer->Browser()->verticalScrollBar();
        EXPECT_EQ(bar->value(), std::min(viewer->AnchorTop(), bar->maximum()));
    }
    // An id without a page shows the general panel.
    ShowHelpPanel(12345);
    // The loop left another valid panel showing, so this fails if an unknown id merely keeps the
    // old page, unless that page was the general one.
    EXPECT_EQ(qobject_cast<HelpViewer*>(HelpWindow())->CurrentPanel(), kPanelGeneral);
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// Every link between the pages leads to a page and an anchor that exist.
TEST(HelpTest, EveryLinkOfThePagesLeadsToAnAnchorThatExists) {
    InitHelpResources();
    // Two passes are needed: a page may link to one that comes later in the list, so the anchors
    // of all pages are gathered before a link is followed.
    std::map<QString, std::set<QString>> anchors;
    std::map<QString, QStringList> links;
    for (const HelpBook& book : HelpBooks()) {
        QFile file(QString(":/help/") + book.file);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << book.file;
        QTextDocument doc;
        doc.setHtml(QString::fromUtf8(file.readAll()));
        anchors[book.file] = AnchorsOf(doc);
        // `isAnchor` is also true for a named target that leads nowhere, so fragments with an
        // empty href are left out of the links.
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isAnchor() &&
                    !it.fragment().charFormat().anchorHref().isEmpty())
                    links[book.file] << it.fragment().charFormat().anchorHref();
    }
    // Without this the loop below would pass on an empty map. If the page is missing, `[]` adds an
    // empty list for it and the size check fails.
    ASSERT_GT(links["window.html"].size(), 10);
    for (const auto& [page, hrefs] : links) {
        for (const QString& href : hrefs) {
            SCOPED_TRACE((page + " -> " + href).toStdString());
            // A link of the form "#top" has nothing before the '#' and stays on its own page,
            // while "window.html#top" gives "window.html" as the target.
            const QString target =
                href.section('#', 0, 0).isEmpty() ? page : href.section('#', 0, 0);
            // Asked with `count`, as `[]` would add the missing page with an empty set and hide
            // the dead link.
            ASSERT_TRUE(anchors.count(target));
            const QString fragment = href.section('#', 1);
            // A link to a whole page has no '#', so the fragment is empty and finding the page was
            // enough.
            if (!fragment.isEmpty()) {
                EXPECT_TRUE(anchors[target].count(fragment));
            }
        }
    }
}

TEST(HelpTest, EveryPageIsInTheContentsAndEveryIndexEntryOpensAPanel) {
    ShowHelpContents();
    auto* viewer = qobject_cast<HelpViewer*>(HelpWindow());
    ASSERT_NE(viewer, nullptr);
    // The tab order is part of what is tested: 0 is Contents and 1 is Index.
    EXPECT_EQ(viewer->Tabs()->currentIndex(), 0);
    std::set<int> inContents;
    // The tree has two levels, books on top and pages below them, and the panel id is in the page
    // item's user data. Only the children are collected.
    for (int b = 0; b < viewer->Contents()->topLevelItemCount(); ++b) {
        QTreeWidgetItem* book = viewer->Contents()->topLevelItem(b);
        for (int c = 0; c < book->childCount(); ++c)
            inContents.insert(book->child(c)->data(0, Qt::UserRole).toInt());
    }
    // Checked in one direction: a page missing from the tree fails, an extra entry in the tree
    // doesn't.
    for (const HelpPage& page : HelpPages())
        EXPECT_TRUE(inContents.count(page.panel)) << page.panel;

    ShowHelpIndex();
    EXPECT_EQ(viewer->Tabs()->currentIndex(), 1);
    for (int i = 0; i < viewer->Index()->count(); ++i) {
        const int panel = viewer->Index()->item(i)->data(Qt::UserRole).toInt();
        EXPECT_NE(FindHelpPage(panel), nullptr) << viewer->Index()->item(i)->text().toStdString();
    }
}

TEST(HelpTest, HelpMenuCommands) {
    struct Case {
        int command;
        int panel;
    } cases[] = {
        {IDM_HELP_GENERAL, kPanelExtendedHelp},
        {IDM_HELP_KEYS, kPanelKeysHelp},
        {IDM_HELP_USING, kPanelUsingHelp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Puts a known page up first. A command that returned true but showed nothing would leave
        // the general panel there and fail the next check.
        ShowHelpPanel(kPanelGeneral);
        EXPECT_TRUE(HelpMenuCommand(c.command, nullptr));
        EXPECT_EQ(qobject_cast<HelpViewer*>(HelpWindow())->CurrentPanel(), c.panel);
    }
    // An id that isn't a help command must be reported as not handled.
    EXPECT_FALSE(HelpMenuCommand(2100, nullptr));

    // Product information: the About box, modal, until OK.
    bool sawAbout = false;
    // The About box runs its own event loop, so HelpMenuCommand doesn't return until the box is
    // closed. The timer is set up before the call and fires inside that loop.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        sawAbout = modal && modal->windowTitle() == "About Zorvalen";
        // Closes whatever modal window is up, even one with the wrong title, or the test would
        // hang instead of failing.
        if (modal) modal->close();
    });
    EXPECT_TRUE(HelpMenuCommand(IDM_HELP_ABOUT, nullptr));
    EXPECT_TRUE(sawAbout);
}

// Esc and Ctrl+W close the help window; Contents and Index open on the
// first page with the index filter cleared.
TEST(HelpTest, KeysCloseTheWindowAndContentsAndIndexStartAfresh) {
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence("Ctrl+W")}) {
        SCOPED_TRACE(key.toString().toStdString());
        ShowHelpPanel(kPanelGeneral);
        QWidget* viewer = HelpWindow();
        ASSERT_TRUE(viewer->isVisible());
        QApplication::setActiveWindow(viewer);
        // The key goes to the widget with the focus, as it would from the keyboard, because a
        // child may handle it before the window does. Without a focus widget the window itself
        // gets it.
        QTest::keySequence(QApplication::focusWidget() ? QApplication::focusWidget() : viewer, key);
        EXPECT_FALSE(viewer->isVisible());
    }
    for (int command : {IDM_HELP_INDEX, IDM_HELP_CONTENTS}) {
        SCOPED_TRACE(command);
        // Starts away from the first page and with text in the filter, so both have to be changed
        // by the command.
        ShowHelpPanel(kPanelKeysHelp);
        auto* viewer = qobject_cast<HelpViewer*>(HelpWindow());
        auto* filter = viewer->findChild<QLineEdit*>();
        ASSERT_NE(filter, nullptr);
        filter->setText("copy");
        EXPECT_TRUE(HelpMenuCommand(command, nullptr));
        EXPECT_EQ(viewer->CurrentPanel(), kPanelExtendedHelp);
        EXPECT_TRUE(filter->text().isEmpty());
    }
}

// Tells whether the window system holds a window's input back for a modal
// window elsewhere.
class BlockWatch : public QObject {
public:
    // Watches from the moment it is made and assumes the window isn't blocked then, so it has to
    // be created before the box goes up.
    explicit BlockWatch(QWidget* w) { w->installEventFilter(this); }
    bool blocked = false;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::WindowBlocked) blocked = true;
        if (e->type() == QEvent::WindowUnblocked) blocked = false;
        // Returning false passes the event on, so watching doesn't change how the window behaves.
        return false;
    }
};

// The program's boxes are modal to the main window only: the help window
// beside them takes input, so the help for the answer can be read first.
TEST(HelpTest, HelpWindowTakesInputWhileABoxIsUp) {
    QWidget main;
    main.show();
    ShowHelpPanel(kPanelGeneral);
    BlockWatch helpWatch(HelpWindow());
    BlockWatch mainWatch(&main);
    // Each flag starts at the opposite of what is expected below, so the test fails if the timer
    // never runs.
    bool sawBox = false, helpBlocked = true, mainBlocked = false;
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        sawBox = modal != nullptr;
        // The states are copied while the box is up. Closing it unblocks the main window, and the
        // watch would then read false for both.
        helpBlocked = helpWatch.blocked;
        mainBlocked = mainWatch.blocked;
        if (modal) modal->close();
    });
    ShowMessageBox(&main, "Overwrite?", "Zorvalen", MB_YESNO | MB_WARNING);
    EXPECT_TRUE(sawBox);
    EXPECT_FALSE(helpBlocked);
    EXPECT_TRUE(mainBlocked) << "the box still guards its window";
}

// The pages take their colours from the palette: under a dark theme the
// headings are drawn in its link colour and the text in its own.
TEST(HelpTest, PagesFollowADarkPalette) {
    ShowHelpPanel(kPanelGeneral);
    auto* viewer = qobject_cast<HelpViewer*>(HelpWindow());
    QPalette dark;
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
    dark.setColor(QPalette::Link, QColor(0x8a, 0xb4, 0xf8));
    // The change of palette alone must recolour the page; no panel is shown again after it.
    viewer->Browser()->setPalette(dark);
    QApplication::processEvents();
    const QTextDocument* doc = viewer->Browser()->document();
    bool sawHeading = false;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (b.blockFormat().headingLevel() != 1) continue;
        sawHeading = true;
        // The colour is checked on the block and on each piece of text in it, since a fragment can
        // carry a colour that differs from its block's.
        EXPECT_EQ(b.charFormat().foreground().color(), QColor(0x8a, 0xb4, 0xf8));
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (it.fragment().text().trimmed().isEmpty()) continue;  // the anchor itself
            EXPECT_EQ(it.fragment().charFormat().foreground().color(), QColor(0x8a, 0xb4, 0xf8))
                << it.fragment().text().toStdString();
        }
    }
    EXPECT_TRUE(sawHeading);
    EXPECT_FALSE(HelpStyleSheet(dark).contains("#1f4e9a")) << "no fixed colour left";
    // The help window isn't destroyed here, so its dark colours could carry over into a later
    // test. A default palette takes them off again.
    viewer->Browser()->setPalette(QPalette());
}

TEST(HelpTest, CommandPanelsOfTheMainFrame) {
    struct Case {
        int command;
        int panel;
    } cases[] = {
        {32772, 23160}, {2004, 23030}, {4230, 31100}, {4340, 31120},
        {8032, 30012},  {2910, 29914}, {8020, 0},     {2102, 0},
    };
    // 0 means that the command has no panel of its own, as for 8020 and 2102; for 2102 the menu
    // test below expects the menu's panel instead.
    for (const Case& c : cases) EXPECT_EQ(HelpPanelForCommand(c.command), c.panel) << c.command;
}

// Help stands beside the window it explains, never over it, and never at
// the screen's corner (without a window manager the program's placement is
// all there is).
TEST(HelpTest, TheHelpWindowIsPlacedBesideItsOwner) {
    const QRect screen(0, 0, 1024, 768);
    struct Case {
        const char* name;
        QRect owner;
        QPoint at;
    } cases[] = {
        {"room on the right", QRect(10, 50, 400, 300), QPoint(410, 50)},
        {"room on the left only", QRect(600, 50, 400, 300), QPoint(0, 50)},
        {"no room beside: against the edge with more room", QRect(100, 700, 800, 60),
         QPoint(424, 168)},
        {"the same on the left", QRect(500, 0, 500, 300), QPoint(0, 0)},
    };
    // The help is 600 by 600. An owner ending at 410 leaves 614 on the right, so it goes there.
    // One from 600 to 1000 leaves 24, but 600 on the left, so x is 0. From 100 to 900 neither 124
    // nor 100 is enough: the right edge wins with 1024 - 600 = 424, and y drops from 700 to 768 -
    // 600 = 168.
    for (const Case& c : cases)
        EXPECT_EQ(PlaceBeside(c.owner, QSize(600, 600), screen), c.at) << c.name;

    ShowHelpPanel(kPanelGeneral);
    QWidget* help = HelpWindow();
    // Hidden first, so that the next ShowHelpPanel has to show the window again, now with the
    // dialog as the active window beside it.
    help->hide();
    help->resize(300, 300);  // the test screen is small
    QWidget dialog;
    dialog.setWindowTitle("Owner");
    dialog.setGeometry(40, 60, 300, 200);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QApplication::setActiveWindow(&dialog);
    ShowHelpPanel(kPanelGeneral);
    ASSERT_TRUE(help->isVisible());
    // Frames are compared, not client areas, so a title bar or border lying over the dialog counts
    // too.
    EXPECT_FALSE(help->frameGeometry().intersects(dialog.frameGeometry()))
        << help->frameGeometry().x() << "," << help->frameGeometry().y();
    EXPECT_NE(help->pos(), QPoint(0, 0));
    help->hide();
}

TEST(HelpTest, DialogHelpFollowsTheFocusedControl) {
    // The Select Directory dialog: the entry field inside a drive or directory
    // box answers for its box.
    QWidget dialog;
    auto* drive = new QComboBox(&dialog);
    // An editable combo box has a line edit inside that takes the focus and has no id set here.
    // The lookup has to climb to the box to find 8164.
    drive->setEditable(true);
    SetControlId(drive, 8164);
    auto* dirs = new QComboBox(&dialog);
    dirs->setEditable(true);
    SetControlId(dirs, 8162);
    auto* box = new QCheckBox(&dialog);
    SetControlId(box, 8172);
    // Gets no id on purpose; it and a null focus must both end at the dialog's panel 32100.
    auto* unnamed = new QPushButton(&dialog);
    struct Case {
        const char* name;
        const QWidget* focus;
        int panel;
    } cases[] = {
        {"typing in a drive box", drive->lineEdit(), 23242},
        {"typing in a directory box", dirs->lineEdit(), 23244},
        {"show subdirectories", box, 23246},
        {"control without id", unnamed, 32100},
        {"no focus", nullptr, 32100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogHelp(12080, c.focus);
        EXPECT_EQ(qobject_cast<HelpViewer*>(HelpWindow())->CurrentPanel(), c.panel);
    }

    struct LookupCase {
        int dialog, control, panel;
    } lookups[] = {
        {12000, 8054, 23612}, {12000, 8046, 23608}, {12000, 4711, 32100}, {12020, 1, 30014},
        {12040, 8124, 23708}, {12040, 8134, 23706}, {12100, 8228, 25030}, {14800, 8580, 23482},
        {19000, 0, 29916},    {4711, 1, 32100},     {256, 8204, 23056},   {14900, 2, 32100},
    };
    // Asks the lookup directly, without a window. 4711 stands once for an unknown control and once
    // for an unknown dialog, and both fall back to 32100.
    for (const LookupCase& l : lookups)
        EXPECT_EQ(DialogHelpPanel(l.dialog, l.control), l.panel) << l.dialog << "/" << l.control;
}

TEST(HelpTest, FileDialogControlsByTheirPlaceInTheDialog) {
    QFileDialog dialog(nullptr, "Load Snapshot", QDir::tempPath(), "*.zvl");
    // A native dialog has no Qt child widgets to look for, so the object names below exist only in
    // Qt's own dialog.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    struct Case {
        const char* objectName;
        int panel;
    } cases[] = {
        {"fileNameEdit", 23052}, {"lookInCombo", 23058}, {"sidebar", 23062}, {"listView", 23060}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objectName);
        auto* w = dialog.findChild<QWidget*>(c.objectName);
        ASSERT_NE(w, nullptr);
        // These widgets were given no id by the test, so the panel has to come from where they sit
        // in the dialog.
        DialogHelp(256, w);
        EXPECT_EQ(qobject_cast<HelpViewer*>(HelpWindow())->CurrentPanel(), c.panel);
    }
    // A side button added to the dialog carries its own id.
    auto* right = new QRadioButton("Right", &dialog);
    SetControlId(right, 8204);
    DialogHelp(256, right);
    EXPECT_EQ(qobject_cast<HelpViewer*>(HelpWindow())->CurrentPanel(), 23056);
}

TEST(HelpTest, F1InAMenuShowsThePanelOfTheHighlightedItem) {
    QMenu options("Options");
    SetCommandId(options.menuAction(), 2100);
    QAction* settings = options.addAction("Settings...");
    SetCommandId(settings, 2102);  // no panel of its own: the Options menu's
    QAction* save = options.addAction("Save Options");
    // Sets the id straight into the action's data, and the lookup is expected to find it there
    // just as after SetCommandId.
    save->setData(2134);
    InstallMenuHelp(&options);
    // A cascade added afterwards is watched once its parent has been shown.
    QMenu* folder = options.addMenu("Open Dir as Folder");
    SetCommandId(folder->menuAction(), 2002);
    QAction* left = folder->addAction("Left");
    SetCommandId(left, 2004);

    struct Case {
        const char* name;
        QMenu* menu;
        QAction* active;
        int panel;
    } cases[] = {
        {"item with a panel", &options, save, 23900},
        {"item without one", &options, settings, 23300},
        {"nothing highlighted", &options, nullptr, 23300},
        {"cascade item", folder, left, 23030},
    };
    // Showing the parent must come before the cascade is used, because that is when the cascade
    // added after InstallMenuHelp starts to be watched.
    options.popup(QPoint(0, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.menu == folder) folder->popup(QPoint(50, 0));
        c.menu->setActiveAction(c.active);
        // Resets the page, so a key press that did nothing would leave the general panel and fail,
        // as no case expects that one.
        ShowHelpPanel(kPanelGeneral);
        QTest::keyClick(c.menu, Qt::Key_F1);
        EXPECT_EQ(qobject_cast<HelpViewer*>(HelpWindow())->CurrentPanel(), c.panel);
    }
    EXPECT_EQ(MenuHelpPanel(nullptr, nullptr), kPanelGeneral);
}

TEST(HelpTest, HelpButtonShowsThePanelOfTheControlTheUserWasIn) {
    QWidget dialog;
    auto* include = new QLineEdit(&dialog);
    SetControlId(include, 8042);
    QPushButton* help = MakeHelpButton(&dialog, 12000);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    // The line edit has the focus when the button is clicked. The panel must be the one for 8042
    // in dialog 12000, not one for the button, whose own id is 9.
    include->setFocus();
    ShowHelpPanel(kPanelGeneral);
    QTest::mouseClick(help, Qt::LeftButton);
    EXPECT_EQ(qobject_cast<HelpViewer*>(HelpWindow())->CurrentPanel(), 23604);
    EXPECT_EQ(ControlId(help), 9);
}

}  // namespace
}  // namespace zv
