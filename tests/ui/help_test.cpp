// Help: every panel the tables name has a page with its anchor, and the
// window shows it.
#include "ui/help.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeWidget>
#include <set>

#include "ui/help_pages.h"
#include "ui/help_window.h"

namespace zv {
namespace {

// Every panel id reachable through the help tables and the fixed panels.
std::set<int> AllPanels() {
    std::set<int> panels(FixedHelpPanels().begin(), FixedHelpPanels().end());
    for (const CommandHelp& c : CommandHelpTable()) panels.insert(c.panel);
    for (const DialogHelpEntry& d : DialogHelpTable()) {
        panels.insert(d.other);
        for (const ControlHelp& c : d.controls) panels.insert(c.panel);
    }
    panels.insert(kPanelUsingHelp);
    return panels;
}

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

TEST(HelpTest, EveryPanelOfTheTablesHasAPageWithItsAnchor) {
    InitHelpResources();
    for (int panel : AllPanels()) {
        SCOPED_TRACE(panel);
        const QUrl url = HelpPanelUrl(panel);
        ASSERT_FALSE(url.isEmpty());
        QFile file(":" + url.path());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << url.toString().toStdString();
        QTextDocument doc;
        doc.setHtml(QString::fromUtf8(file.readAll()));
        EXPECT_TRUE(AnchorsOf(doc).count(url.fragment())) << url.toString().toStdString();
        EXPECT_FALSE(HelpPanelTitle(panel).isEmpty());
    }
}

TEST(HelpTest, ShowHelpPanelShowsThePanelInTheHelpWindow) {
    for (int panel : AllPanels()) {
        SCOPED_TRACE(panel);
        ShowHelpPanel(panel);
        auto* viewer = qobject_cast<HelpViewer*>(HelpWindow());
        ASSERT_NE(viewer, nullptr);
        EXPECT_EQ(viewer->windowTitle(), "Zorvalen Help");
        EXPECT_EQ(viewer->CurrentPanel(), panel);
        EXPECT_EQ(viewer->Browser()->source(), HelpPanelUrl(panel));
        EXPECT_FALSE(viewer->Browser()->toPlainText().trimmed().isEmpty());
    }
}

}  // namespace
}  // namespace zv
