// The colours and fonts of the profile as the windows take them.
#include "ui/window/appearance.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(AppearanceTest, ColoursAreRgbWithZeroForNone) {
    EXPECT_FALSE(StoredColor(0));
    EXPECT_EQ(StoredColor(0x203040), QColor(0x20, 0x30, 0x40));
    EXPECT_EQ(ColorToStored(QColor(0xF0, 0xE0, 0x00)), 0xF0E000);
    // Black stays a colour: stored as 0 it would mean "the desktop's".
    EXPECT_EQ(ColorToStored(Qt::black), 0x010101);
}

TEST(AppearanceTest, FontRecordsAreSizeDotFace) {
    QFont f("DejaVu Sans", 11);
    f.setBold(true);
    std::string name = FontToStored(f);
    EXPECT_EQ(name, "11.DejaVu Sans Bold");
    std::optional<QFont> back = StoredFont(name);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->family(), QString("DejaVu Sans"));
    EXPECT_EQ(back->pointSize(), 11);
    EXPECT_TRUE(back->bold());
    EXPECT_FALSE(back->italic());

    QFont longFace(QString(80, QChar('x')), 9);
    EXPECT_EQ(FontToStored(longFace).size(), 62u);  // fits the 63-byte record with its NUL

    for (const char* bad : {"", "Helv", ".Helv", "10.", "x1.Helv", "0.Helv", "1234.Helv"})
        EXPECT_FALSE(StoredFont(bad)) << bad;
}

}  // namespace
}  // namespace zv
