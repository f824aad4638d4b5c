/*
 * Checks how date order, clock and separators are taken from a locale and what stands in when the
 * locale gives nothing usable. The upper tests run ReadNationalSettings on an AppState, with a
 * named locale, an unknown one and the one the environment selects. The lower ones feed format
 * strings straight to ParseDateFormat and ParseTimeFormat and so need no installed locale. Tests
 * that depend on a generated locale skip themselves when it is absent.
 */
#include "core/platform/locale.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "core/app_state.h"
#include "support/case_print.h"

namespace zv {
namespace {

// Creates the locale only to see whether that works and frees it again; unlike setlocale, this
// leaves the locale of the process as it was.
bool LocaleExists(const char* name) {
    locale_t loc = ::newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) return false;
    ::freelocale(loc);
    return true;
}

struct LocaleCase {
    const char* name;
    const char* locale;
    int dateOrder;
    const char* dateSep;
    int clock24;
    const char* timeSep;
    const char* am;
    const char* pm;
    const char* thousands;
};

// GoogleTest finds this through the parameter's namespace, so it has to stay in the same one as
// LocaleCase.
void PrintTo(const LocaleCase& c, std::ostream* os) {
    test::PrintCase(os, c.name, "locale", c.locale, "dateOrder", c.dateOrder, "dateSep", c.dateSep,
                    "clock24", c.clock24, "timeSep", c.timeSep, "am", c.am, "pm", c.pm, "thousands",
                    c.thousands);
}

class NationalSettings : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(NationalSettings, ComeFromTheLocale) {
    const LocaleCase& c = GetParam();
    if (!LocaleExists(c.locale))
        GTEST_SKIP() << c.locale << " is not generated (scripts/setup does it)";
    AppState state;
    // A starting value the read has to replace with kLogoDisplayMs, even though no locale supplies
    // that setting.
    state.LogoDisplayTime = 5000;
    ASSERT_TRUE(ReadNationalSettings(state, c.locale));
    EXPECT_EQ(state.DateOrder, c.dateOrder);
    EXPECT_EQ(state.DateSep, c.dateSep);
    EXPECT_EQ(state.Clock24, c.clock24);
    EXPECT_EQ(state.TimeSep, c.timeSep);
    EXPECT_EQ(state.AmText, c.am);
    EXPECT_EQ(state.PmText, c.pm);
    EXPECT_EQ(state.ThousandsSep, c.thousands);
    EXPECT_EQ(state.LogoDisplayTime, kLogoDisplayMs);
}

// The C locale has no thousands separator of its own, so the "," in the first two rows is a
// fallback. German has no am and pm texts, and there they are expected to stay empty.
INSTANTIATE_TEST_SUITE_P(
    Locales, NationalSettings,
    ::testing::Values(LocaleCase{"C", "C", 0, "/", 1, ":", "AM", "PM", ","},
                      LocaleCase{"Posix", "POSIX", 0, "/", 1, ":", "AM", "PM", ","},
                      LocaleCase{"German", "de_DE.UTF-8", 1, ".", 1, ":", "", "", "."},
                      LocaleCase{"UnitedStates", "en_US.UTF-8", 0, "/", 0, ":", "AM", "PM", ","}),
    [](const ::testing::TestParamInfo<LocaleCase>& row) { return std::string(row.param.name); });

// Order and separator start at values other than the fallbacks, which proves that a failed read
// still writes to the state.
TEST(NationalSettings, UnknownLocaleGivesTheFallbacks) {
    AppState state;
    state.DateOrder = 2;
    state.ThousandsSep = "'";
    EXPECT_FALSE(ReadNationalSettings(state, "xx_NOWHERE.UTF-8"));
    EXPECT_EQ(state.DateOrder, 0);
    EXPECT_EQ(state.ThousandsSep, ",");
    EXPECT_EQ(state.LogoDisplayTime, kLogoDisplayMs);
}

TEST(NationalSettings, ProcessLocaleFromTheEnvironment) {
    if (!LocaleExists("de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not generated";
    const char* old = std::getenv("LC_ALL");
    // The text is copied because setenv may invalidate the pointer from getenv. The pointer itself
    // is afterwards only tested for null, which tells an unset variable from an empty one.
    std::string saved = old ? old : "";
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    AppState state;
    ReadNationalSettings(state);
    if (old) {
        ::setenv("LC_ALL", saved.c_str(), 1);
    } else {
        ::unsetenv("LC_ALL");
    }
    // Puts the process back into the locale every C program starts in, so that later tests do not
    // run under the German one.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(state.DateOrder, 1);
    EXPECT_EQ(state.ThousandsSep, ".");
}

struct FormatCase {
    const char* name;
    const char* format;
    int order;
    const char* separator;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    test::PrintCase(os, c.name, "format", c.format, "order", c.order, "separator", c.separator);
}

class DateFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DateFormats, GiveOrderAndSeparator) {
    DateFormatInfo info = ParseDateFormat(GetParam().format);
    EXPECT_EQ(info.order, GetParam().order);
    EXPECT_EQ(info.separator, GetParam().separator);
}

// Only the first separator counts: the multibyte row has a different one before the day.
// WeekdayFirst skips %a, finds the day first and gets "/" although its fields are parted by
// blanks.
INSTANTIATE_TEST_SUITE_P(
    Formats, DateFormats,
    ::testing::Values(FormatCase{"Iso", "%Y-%m-%d", 2, "-"}, FormatCase{"ShortD", "%D", 0, "/"},
                      FormatCase{"ShortF", "%F", 2, "-"},
                      FormatCase{"DayWithBlankPad", "%e.%m.%Y", 1, "."},
                      FormatCase{"Modifiers", "%Od/%Om/%EY", 1, "/"},
                      FormatCase{"WeekdayFirst", "%a %d %b %Y", 1, "/"},
                      FormatCase{"MultibyteSeparator", "%Y\xe5\xb9\xb4%m\xe6\x9c\x88%d", 2,
                                 "\xe5\xb9\xb4"},
                      FormatCase{"Empty", "", 0, "/"}),
    [](const ::testing::TestParamInfo<FormatCase>& row) { return std::string(row.param.name); });

// The second argument is the locale's 12-hour format, which %r stands for. In "%Hh%M" the second h
// is plain text and thus the separator.
TEST(TimeFormats, ClockAndSeparator) {
    EXPECT_EQ(ParseTimeFormat("%H.%M.%S", "").clock24, 1);
    EXPECT_EQ(ParseTimeFormat("%H.%M.%S", "").separator, ".");
    EXPECT_EQ(ParseTimeFormat("%r", "%I:%M:%S %p").clock24, 0);
    EXPECT_EQ(ParseTimeFormat("%l.%M %P", "").clock24, 0);
    EXPECT_EQ(ParseTimeFormat("%l.%M %P", "").separator, ".");
    EXPECT_EQ(ParseTimeFormat("%T", "").separator, ":");
    EXPECT_EQ(ParseTimeFormat("%Hh%M", "").separator, "h");
    EXPECT_EQ(ParseTimeFormat("", "").clock24, 1);
}

// Two Greek letters of two bytes each give four bytes.
TEST(FirstCharacters, CountsCharactersNotBytes) {
    EXPECT_EQ(FirstCharacters("\xce\xa0\xce\x9c\xce\x9c", 2), "\xce\xa0\xce\x9c");
    EXPECT_EQ(FirstCharacters("a.m.", 2), "a.");
    EXPECT_EQ(FirstCharacters("", 2), "");
    EXPECT_EQ(FirstCharacters("\xe2\x80\xaf", 1), "\xe2\x80\xaf");
    EXPECT_EQ(FirstCharacters("\xe2\x80", 1), "\xe2\x80") << "a cut sequence stays as it is";
}

}  // namespace
}  // namespace zv
