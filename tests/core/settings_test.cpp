/*
 * Checks how the settings move between the program's state and its profile. LoadSettings picks a
 * profile, the one in the current directory before the user's, checks the records and fills the
 * state; the save functions encode the state back into records of fixed size. The tests load a
 * profile, change the state and compare what then stands in the file or comes back after a
 * restart. A value that does not fit its record leaves the old record in place. Hini() gives the
 * loaded profile, and later saves go there unless a file is named.
 */
#include "core/settings.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "core/app_state.h"
#include "support/case_print.h"
#include "support/fresh_state.h"
#include "support/startup_fixture.h"

namespace zv {
namespace {

using namespace std::string_literals;
using test::ReadFile;
using test::StartupTest;
using test::WriteFile;

using SettingsTest = StartupTest;

// Every key the program keeps, in the order Save Options writes them, then
// the window keys.
const std::vector<std::string> kAllKeys = {"FilterMode",
                                           "IncludeFilter",
                                           "ExcludeFilter",
                                           "FileAttributesMask",
                                           "ShowDirectories",
                                           "Editor",
                                           "EditorOptions",
                                           "Comparitor",
                                           "ComparitorOptions",
                                           "DisplayLogo",
                                           "DisplayDirSelect",
                                           "ShowButtons",
                                           "ShowProgress",
                                           "HilightIdentical",
                                           "MoveIsCopyDelete",
                                           "IgnoreReadOnlyAttributes",
                                           "DeleteToTrash",
                                           "IndicateArchived",
                                           "CompareContents",
                                           "ConfirmCopy",
                                           "ConfirmMove",
                                           "ConfirmDelete",
                                           "ConfirmEsc",
                                           "ConfirmExit",
                                           "LeftShowSubDirs",
                                           "RightShowSubDirs",
                                           "ClientBackColor",
                                           "ClientForeColor",
                                           "ClientFontSizeName",
                                           "LeftBackColor",
                                           "LeftForeColor",
                                           "LeftFontSizeName",
                                           "RightBackColor",
                                           "RightForeColor",
                                           "RightFontSizeName",
                                           "MarkAllOnLeft",
                                           "ClearAllOnLeft",
                                           "ClearAllOnRight",
                                           "MarkAllMode",
                                           "MarkNewMode",
                                           "ButtonBackColors",
                                           "ButtonForeColors",
                                           "ButtonFontSizeNames",
                                           "LeftDir",
                                           "RightDir",
                                           "LeftxVertSplitbar",
                                           "RightxVertSplitbar",
                                           "Framefl",
                                           "Framex",
                                           "Framey",
                                           "Framecx",
                                           "Framecy"};

// Opens the file anew, so the keys are those on disk, in file order, and not those of a profile
// already loaded.
std::vector<std::string> KeysOf(const std::string& path) {
    return Profile(path).Keys();
}

TEST_F(SettingsTest, NoProfileAnywhere) {
    LoadSettings();
    const AppState& a = App();
    EXPECT_EQ(Hini()->Path(), UserProfile());
    // Loading alone already creates the user's profile, holding nothing but the version; v1.09.11
    // has 8 characters and its NUL makes 9.
    EXPECT_EQ(ReadFile(UserProfile()), "[ZorvalenClient]\nZorvalenVersion=str:9:v1.09.11\n");
    EXPECT_EQ(a.FilterMode, kFilterUnset) << "the command line decides";
    EXPECT_EQ(a.IncludeFilter, "*.*");
    EXPECT_EQ(a.S(Side::Left).Dir, Dir());
    EXPECT_EQ(a.S(Side::Right).Dir, Dir());
    EXPECT_EQ(a.S(Side::Right).DirLen, static_cast<int32_t>(Dir().size()));
    EXPECT_FALSE(a.FramePosSet);
    EXPECT_EQ(a.FramePos.fl, SWP_ACTIVATE);
}

TEST_F(SettingsTest, ProfileInTheCurrentDirectoryComesFirst) {
    tmp->MkDir("config/zorvalen");
    WriteFile(UserProfile(), "[ZorvalenClient]\nFilterMode=int:4:2\n");
    // The two files differ in one value, so the mode loaded tells which of them was read.
    WriteFile("Zorvalen.ini", "[ZorvalenClient]\nFilterMode=int:4:4\n");
    LoadSettings();
    EXPECT_EQ(Hini()->Path(), Dir() + "Zorvalen.ini");
    EXPECT_EQ(App().FilterMode, kFilterUnique);
}

TEST_F(SettingsTest, AtTheRootTheDirectoriesAreTheRoot) {
    ChangeTo("/");
    LoadSettings();
    ChangeTo(Dir());
    EXPECT_EQ(App().S(Side::Left).Dir, "/");
    EXPECT_EQ(App().S(Side::Right).Dir, "/");
    // The root already ends in a slash, so none is added: a length of 2 would mean //.
    EXPECT_EQ(App().S(Side::Left).DirLen, 1);
}

TEST_F(SettingsTest, AnotherVersionIsReadAndOnlyItsVersionReplaced) {
    const std::string before =
        "[ZorvalenClient]\n"
        "ZorvalenVersion=str:9:v1.08.02\n"
        "FilterMode=int:4:3\n"
        "LeftDir=str:261:/srv/data/\n"
        "ConfirmExit=int:4:0\n";
    WriteFile("Zorvalen.ini", before);
    LoadSettings();
    EXPECT_EQ(App().FilterMode, kFilterModified);
    EXPECT_EQ(App().S(Side::Left).Dir, "/srv/data/");
    EXPECT_EQ(App().ConfirmExit, 0);
    std::string after = before;
    // Both versions have 8 characters, so the size of 9 in the record stands and the rest of the
    // file must match byte for byte.
    after.replace(after.find("v1.08.02"), 8, "v1.09.11");
    EXPECT_EQ(ReadFile("Zorvalen.ini"), after);
}

// records is the text put behind the section header and the current version; check then looks at
// the state LoadSettings made of it, with the start directory to compare against.
struct RecordCase {
    const char* name;
    std::string records;
    std::function<void(const AppState&, const std::string& dir)> check;
};

void PrintTo(const RecordCase& c, std::ostream* os) {
    test::PrintCase(os, c.name, "records", c.records, "check", c.check);
}

// StartupTest is itself a test fixture, so only the parameter interface is added; TestWithParam
// would bring in ::testing::Test a second time.
class ReadRecords : public StartupTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(ReadRecords, TakesOnlyWhatIsValid) {
    WriteFile("Zorvalen.ini",
              "[ZorvalenClient]\nZorvalenVersion=str:9:v1.09.11\n" + GetParam().records);
    LoadSettings();
    GetParam().check(App(), Dir());
}

// Several rows put a bad record beside a good one that must still be taken. A FilterMode of the
// right size but out of range becomes 0, whereas one of the wrong size counts as absent and stays
// kFilterUnset. Flags and mark modes outside their allowed values keep the default instead.
INSTANTIATE_TEST_SUITE_P(
    Records, ReadRecords,
    ::testing::Values(
        RecordCase{"WrongSizeLeftDirIgnored",
                   "LeftDir=str:260:/srv/data/\nRightDir=str:261:/srv/other/\n",
                   [](const AppState& a, const std::string& dir) {
                       // A path record is 261 bytes; at 260 it is ignored even though its text is
                       // a good path.
                       EXPECT_EQ(a.S(Side::Left).Dir, dir);
                       EXPECT_EQ(a.S(Side::Right).Dir, "/srv/other/");
                   }},
        RecordCase{"DirectoryWithoutFinalSlash", "LeftDir=str:261:/srv/data\nRightDir=str:261:\n",
                   [](const AppState& a, const std::string& dir) {
                       EXPECT_EQ(a.S(Side::Left).Dir, "/srv/data/");
                       // The slash was added while loading and counts: /srv/ and data/ make 10.
                       EXPECT_EQ(a.S(Side::Left).DirLen, 10);
                       EXPECT_EQ(a.S(Side::Right).Dir, dir) << "an empty one is no directory";
                   }},
        RecordCase{
            "RelativeDirectoryIgnored", "LeftDir=str:261:data/\n",
            [](const AppState& a, const std::string& dir) { EXPECT_EQ(a.S(Side::Left).Dir, dir); }},
        RecordCase{"FilterModeOutOfRange", "FilterMode=int:4:7\n",
                   [](const AppState& a, const std::string&) { EXPECT_EQ(a.FilterMode, 0); }},
        RecordCase{"FilterModeNegative", "FilterMode=int:4:-1\n",
                   [](const AppState& a, const std::string&) { EXPECT_EQ(a.FilterMode, 0); }},
        RecordCase{
            "FilterModeWrongSize", "FilterMode=hex:2:0300\n",
            [](const AppState& a, const std::string&) { EXPECT_EQ(a.FilterMode, kFilterUnset); }},
        RecordCase{"WrongSizeStringKeepsDefault", "Editor=str:260:vim\nComparitor=str:261:kdiff3\n",
                   [](const AppState& a, const std::string&) {
                       EXPECT_EQ(a.Editor, AppState().Editor);
                       EXPECT_EQ(a.Comparitor, "kdiff3");
                   }},
        RecordCase{"FlagOutsideZeroOneKeepsDefault", "ConfirmCopy=int:4:5\nConfirmMove=int:4:0\n",
                   [](const AppState& a, const std::string&) {
                       EXPECT_EQ(a.ConfirmCopy, 1);
                       EXPECT_EQ(a.ConfirmMove, 0);
                   }},
        RecordCase{"MarkModesMustBeMenuItems", "MarkAllMode=int:4:4230\nMarkNewMode=int:4:99\n",
                   [](const AppState& a, const std::string&) {
                       EXPECT_EQ(a.MarkAllMode, 4230);
                       // 99 is refused, so the default 4310 stays; 4230 above is one of the
                       // accepted values.
                       EXPECT_EQ(a.MarkNewMode, 4310);
                   }},
        RecordCase{"GenerateCmdFileIsNeverRead", "GenerateCmdFile=int:4:1\n",
                   [](const AppState& a, const std::string&) { EXPECT_EQ(a.GenerateCmdFile, 0); }},
        RecordCase{"MinimizedFrameNotActivated",
                   "Framex=int:4:10\nFramey=int:4:20\nFramecx=int:4:800\nFramecy=int:4:600\n"
                   "Framefl=int:4:1024\n",
                   [](const AppState& a, const std::string&) {
                       EXPECT_TRUE(a.FramePosSet);
                       // SWP_ACTIVATE is added for a maximized frame, as the next row shows, but
                       // not for this one.
                       EXPECT_EQ(a.FramePos.fl, SWP_MINIMIZE);
                       EXPECT_EQ(a.FramePos.cx, 800);
                   }},
        RecordCase{"PartOfARectangleIsNoPosition", "Framex=int:4:10\nFramefl=int:4:2048\n",
                   [](const AppState& a, const std::string&) {
                       // Framex without the other three makes no position, but the flags are still
                       // taken.
                       EXPECT_FALSE(a.FramePosSet);
                       EXPECT_EQ(a.FramePos.fl, SWP_MAXIMIZE | SWP_ACTIVATE);
                   }},
        RecordCase{"ButtonRecordsSplitIntoEight",
                   "ButtonBackColors=hex:32:"
                   "01000000020000000300000004000000050000000600000007000000ffffff00\n",
                   [](const AppState& a, const std::string&) {
                       EXPECT_EQ(a.ButtonBackColors[0], 1);
                       // Eight values of four bytes, low byte first: the last four, ff ff ff 00,
                       // make 0x00ffffff.
                       EXPECT_EQ(a.ButtonBackColors[7], 0xffffff);
                   }}),
    [](const ::testing::TestParamInfo<RecordCase>& row) { return std::string(row.param.name); });

TEST_F(SettingsTest, EmptyIncludeFilterBecomesStarDotStarAndIsWrittenBack) {
    WriteFile("Zorvalen.ini",
              "[ZorvalenClient]\nZorvalenVersion=str:9:v1.09.11\nIncludeFilter=str:128:\n");
    LoadSettings();
    EXPECT_EQ(App().IncludeFilter, "*.*");
    // Loading itself writes the replacement; the record keeps its size of 128.
    EXPECT_EQ(ReadFile("Zorvalen.ini"),
              "[ZorvalenClient]\nZorvalenVersion=str:9:v1.09.11\nIncludeFilter=str:128:*.*\n");
}

// Puts an unusual value into every field, so that a save and a load that
// lose or change a byte anywhere show it.
void FillEverything(const std::string& dir) {
    AppState& a = App();
    a.FilterMode = kFilterModified;
    // Backslashes, tabs and the blank at the end are what the text form has to escape.
    a.IncludeFilter = "*.c *.h \\odd\\ name\twith\ttabs ";
    a.ExcludeFilter = std::string(127, 'x');  // the longest that fits
    a.FileAttributesMask = 0x27;
    a.ShowDirectories = 1;
    a.Editor = "/opt/bin/ed\xc3\xa9it";
    a.EditorOptions = "--line=\"%l\" '$HOME'";
    a.Comparitor = "kdiff3";
    a.ComparitorOptions = " -a ";
    a.DisplayLogo = 0;
    a.DisplayDirSelect = 1;
    a.ShowButtons = 0;
    a.ShowProgress = 0;
    a.HilightIdentical = 1;
    a.MoveIsCopyDelete = 0;
    a.IgnoreReadOnlyAttributes = 1;
    a.DeleteToTrash = 0;
    a.IndicateArchived = 1;
    a.CompareContents = 1;
    a.ConfirmCopy = 0;
    a.ConfirmMove = 0;
    a.ConfirmDelete = 0;
    a.ConfirmEsc = 0;
    a.ConfirmExit = 0;
    a.S(Side::Left).ShowSubDirs = 1;
    a.S(Side::Right).ShowSubDirs = 1;
    a.ClientBackColor = 0x00FF8040;
    a.ClientForeColor = -1;
    a.ClientFontSizeName = "10.DejaVu Sans";
    a.S(Side::Left).BackColor = 0x123456;
    a.S(Side::Left).ForeColor = 0x654321;
    // 62 characters and the NUL fill the 63-byte record.
    a.S(Side::Left).FontSizeName = std::string(62, 'L');
    a.S(Side::Right).BackColor = 1;
    a.S(Side::Right).ForeColor = 2;
    a.S(Side::Right).FontSizeName = "9.Mono";
    a.MarkAllOnLeft = 0;
    a.ClearAllOnLeft = 0;
    a.ClearAllOnRight = 0;
    a.MarkAllMode = 4240;
    a.MarkNewMode = 4330;
    for (int i = 0; i < 8; ++i) {
        a.ButtonBackColors[i] = i * 0x010101;
        a.ButtonForeColors[i] = -i;
        // Odd buttons get a name, even ones stay empty; button 3 gets 11.Sans, which the test
        // checks after loading.
        a.ButtonFontSizeNames[i] = i % 2 ? std::to_string(8 + i) + ".Sans" : "";
    }
    // With its NUL this fills the 261-byte record exactly. dir may have at most 259 characters, or
    // the unsigned subtraction wraps around.
    a.S(Side::Left).SetDir(dir + std::string(259 - dir.size(), 'd') + "/");  // 260 characters
    a.S(Side::Right).SetDir("/");
}

TEST_F(SettingsTest, EveryRecordSurvivesASaveAndALoadByteForByte) {
    LoadSettings();
    FillEverything(Dir());
    // Stands in for the frame window, which the save asks for the position and the split bars. The
    // negative x has to survive the text form.
    SetFrameStateProvider([] {
        FrameState s;
        s.pos = FramePosition{SWP_ACTIVATE, -5, 30, 1024, 700};
        s.leftSplitbar = 240;
        s.rightSplitbar = 250;
        return std::optional<FrameState>(s);
    });
    // Names a file that is not the loaded profile, so the version record stays out of it and the
    // key list below must match kAllKeys without it.
    SaveAllSettings("Zorvalen.ini");
    std::vector<ProfileRecord> saved;
    for (const std::string& key : kAllKeys) {
        // Encodes the current state. These bytes are kept as the reference for both comparisons
        // after the restart.
        auto record = SettingRecord(key);
        ASSERT_TRUE(record) << key;
        EXPECT_EQ(record->bytes.size(), SettingSize(key)) << key;
        saved.push_back(*record);
    }
    const std::string path = Dir() + "Zorvalen.ini";
    EXPECT_EQ(KeysOf(path), kAllKeys) << "in the listed order";

    test::RestartState();  // the next run of the program
    SetHost(&host);
    LoadSettings();
    ASSERT_EQ(Hini()->Path(), path);
    // The first comparison checks what the file holds, the second what the state became after
    // loading; a value mangled on its way into the state shows only in the second.
    for (const ProfileRecord& record : saved) {
        EXPECT_EQ(Hini()->Query(record.key), record.bytes) << record.key;
        EXPECT_EQ(SettingRecord(record.key)->bytes, record.bytes) << "loaded back: " << record.key;
    }
    EXPECT_EQ(App().IncludeFilter, "*.c *.h \\odd\\ name\twith\ttabs ");
    EXPECT_EQ(App().ButtonFontSizeNames[3], "11.Sans");
    EXPECT_EQ(App().FramePos.x, -5);
    EXPECT_TRUE(App().FramePosSet);
    EXPECT_EQ(App().S(Side::Left).xVertSplitbar, 240);
    // The version record went into the start-up profile (the user one here).
    EXPECT_EQ(RecordText(*Profile(UserProfile()).Query("ZorvalenVersion")), "v1.09.11");
}

TEST_F(SettingsTest, ValuesTooLongForTheirRecordsKeepTheOldOnes) {
    // The hex record is 504 bytes, 1008 digits, for eight names of 63 bytes each.
    WriteFile("Zorvalen.ini",
              "[ZorvalenClient]\nZorvalenVersion=str:9:v1.09.11\nLeftDir=str:261:/srv/old/\n"
              "Editor=str:261:vi\nButtonFontSizeNames=hex:504:" +
                  std::string(1008, '0') + "\n");
    LoadSettings();
    // 302 characters do not fit the 261-byte record, 261 leave no room for the editor's NUL, and
    // 63 leave none in a button name's 63 bytes. Each of these must fail on its own and let
    // FilterMode through.
    App().S(Side::Left).SetDir("/" + std::string(300, 'a') + "/");
    App().Editor = std::string(261, 'e');
    App().ButtonFontSizeNames[2] = std::string(63, 'f');
    App().FilterMode = 2;
    SaveAllSettings();
    Profile after(Dir() + "Zorvalen.ini");
    EXPECT_EQ(RecordText(*after.Query("LeftDir")), "/srv/old/")
        << "the fixed record keeps its size";
    EXPECT_EQ(RecordText(*after.Query("Editor")), "vi");
    // The eight names share one record, so one name too long keeps all of them as they were.
    EXPECT_EQ(*after.Query("ButtonFontSizeNames"), std::string(504, '\0'));
    EXPECT_EQ(after.QueryInt("FilterMode"), 2) << "the rest is saved";
    EXPECT_FALSE(WriteProfileString("Editor", std::string(300, 'e')));
    EXPECT_FALSE(WriteSetting("LeftDir"));
}

// A directory too long for its 261-byte record is remembered under a key of
// its own; a short one again takes the fixed record, and the long key no
// longer stands.
TEST_F(SettingsTest, DirectoriesLongerThanTheirRecordAreRemembered) {
    const std::string longDir = "/" + std::string(300, 'a') + "/" + std::string(200, 'b') + "/";
    struct Case {
        const char* name;
        std::string dir;
    };
    // The order matters, as each row starts from the file the row before left: the short directory
    // has to win over the long one remembered just before. 260 bytes and the NUL are the most the
    // fixed record takes; 261 bytes are the least that need the long key.
    const Case cases[] = {
        {"long", longDir},
        {"short again", "/srv/short/"},
        {"exactly 260 bytes", "/" + std::string(258, 'c') + "/"},
        {"261 bytes", "/" + std::string(259, 'c') + "/"},
    };
    WriteFile("Zorvalen.ini", "[ZorvalenClient]\nLeftDir=str:261:/srv/old/\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RestartState();
        LoadSettings();
        App().S(Side::Left).SetDir(c.dir);
        ASSERT_TRUE(WriteDirectorySettings());
        // Forgets the state, so that the directory can come only from the file.
        test::RestartState();
        LoadSettings();
        EXPECT_EQ(App().S(Side::Left).Dir, c.dir);
        Profile after(Dir() + "Zorvalen.ini");
        // LeftDir stays in the file at its fixed size even when the directory is remembered
        // elsewhere.
        EXPECT_EQ(after.QuerySize("LeftDir"), kPathRecord);
    }
}

TEST_F(SettingsTest, WindowStateRules) {
    LoadSettings();
    AppState& a = App();
    // The left side shows a snapshot: its real directory is saved, and the
    // side goes on showing the snapshot.
    a.S(Side::Left).SetDir(Dir() + "-week1.zvl");
    // With a snapshot shown, DirSaved is the directory to write, and Dir holds only what is
    // displayed.
    a.S(Side::Left).SnapshotFile = Dir() + "week1.zvl";
    a.S(Side::Left).DirSaved = "/srv/real/";
    a.S(Side::Right).SetDir("/srv/right/");
    a.S(Side::Left).xVertSplitbar = 77;
    // Minimized, pos is only the place of the icon. The rectangle to save is restore, at 100, 200
    // and 900 by 650, with the flags of pos.
    SetFrameStateProvider([] {
        FrameState s;
        s.pos = FramePosition{SWP_MINIMIZE, 0, 0, 40, 20};
        s.restore = FramePosition{0, 100, 200, 900, 650};
        s.leftSplitbar = 1;
        s.rightSplitbar = 2;
        return std::optional<FrameState>(s);
    });
    SaveWindowSettings(*Hini());
    Profile p(Hini()->Path());
    EXPECT_EQ(RecordText(*p.Query("LeftDir")), "/srv/real/");
    EXPECT_EQ(RecordText(*p.Query("RightDir")), "/srv/right/");
    EXPECT_EQ(a.S(Side::Left).Dir, Dir() + "-week1.zvl");
    EXPECT_FALSE(p.Query("LeftxVertSplitbar")) << "not while minimized";
    // The split bars of 1 and 2 from the provider are passed over, and the 77 set above stays in
    // the state.
    EXPECT_EQ(a.S(Side::Left).xVertSplitbar, 77);
    EXPECT_EQ(p.QueryInt("Framefl"), SWP_MINIMIZE);
    EXPECT_EQ(p.QueryInt("Framex"), 100);
    EXPECT_EQ(p.QueryInt("Framey"), 200);
    EXPECT_EQ(p.QueryInt("Framecx"), 900);
    EXPECT_EQ(p.QueryInt("Framecy"), 650);

    // Maximized: restore rectangle too, and the split bars are saved.
    WriteFrameSettings(*Hini(),
                       FrameState{{SWP_MAXIMIZE, 0, 0, 1920, 1080}, {0, 5, 6, 700, 500}, 11, 12});
    Profile q(Hini()->Path());
    // 700 is the width from restore, not the 1920 of the maximized frame.
    EXPECT_EQ(q.QueryInt("Framecx"), 700);
    EXPECT_EQ(q.QueryInt("LeftxVertSplitbar"), 11);
    EXPECT_EQ(q.QueryInt("RightxVertSplitbar"), 12);
}

// Save Options goes to the profile that was read: the one in the current
// directory when there is one, else the configuration directory's, never a
// new file in the current directory.
TEST_F(SettingsTest, SaveGoesToTheProfileThatWasRead) {
    // The pass without a local profile runs first, so that a file wrongly created here is seen;
    // the second pass loads again and has to switch over to the new local one.
    for (bool inCurrentDir : {false, true}) {
        SCOPED_TRACE(inCurrentDir ? "profile in the current directory" : "no profile here");
        ::unlink((Dir() + "Zorvalen.ini").c_str());
        if (inCurrentDir) WriteFile("Zorvalen.ini", "[ZorvalenClient]\n");
        LoadSettings();
        // Different values keep the second check from passing on what the first pass wrote.
        App().ExcludeFilter = inCurrentDir ? "*.here" : "*.user";
        SaveAllSettings();
        const std::string read = inCurrentDir ? Dir() + "Zorvalen.ini" : UserProfile();
        EXPECT_EQ(RecordText(*Profile(read).Query("ExcludeFilter")), App().ExcludeFilter);
        EXPECT_EQ(tmp->Exists("Zorvalen.ini"), inCurrentDir);
    }
}

TEST_F(SettingsTest, NoDirsInProfileWritesNoDirectories) {
    LoadSettings();
    App().NoDirsInProfile = 1;
    // Set to something other than the start directory; the flag alone must keep it out of the
    // file.
    App().S(Side::Left).SetDir("/srv/x/");
    SaveAllSettings();
    EXPECT_FALSE(WriteDirectorySettings());
    EXPECT_FALSE(Profile(Dir() + "Zorvalen.ini").Query("LeftDir"));
    EXPECT_FALSE(Profile(UserProfile()).Query("LeftDir"));
}

TEST_F(SettingsTest, SingleKeyWrites) {
    LoadSettings();
    App().ExcludeFilter = "*.bak";
    EXPECT_TRUE(WriteSetting("ExcludeFilter"));
    // This key can be written although LoadSettings does not take it back.
    EXPECT_TRUE(WriteProfileInt("GenerateCmdFile", 1));
    EXPECT_TRUE(WriteProfileString("LeftFontSizeName", "12.Serif"));
    EXPECT_TRUE(WriteProfileBytes("ButtonForeColors", std::string(32, '\x01')));
    // The caller gives no size, so a key that the settings do not know is refused.
    EXPECT_FALSE(WriteProfileString("NoSuchKey", "x"));
    App().S(Side::Left).SetDir("/srv/l/");
    App().S(Side::Right).SetDir("/srv/r/");
    EXPECT_TRUE(WriteDirectorySettings());
    // New keys are appended in the order they are written, behind the version that loading put
    // there first.
    EXPECT_EQ(
        KeysOf(UserProfile()),
        (std::vector<std::string>{"ZorvalenVersion", "ExcludeFilter", "GenerateCmdFile",
                                  "LeftFontSizeName", "ButtonForeColors", "LeftDir", "RightDir"}));
    // The caller passed only the text; 63 is the fixed size for this key. The line ends on both
    // sides make this match a whole line.
    EXPECT_NE(ReadFile(UserProfile()).find("\nLeftFontSizeName=str:63:12.Serif\n"),
              std::string::npos);
    Profile p(UserProfile());
    EXPECT_EQ(*p.Query("ButtonForeColors"), std::string(32, '\x01'));
    EXPECT_EQ(RecordText(*p.Query("LeftDir")), "/srv/l/");
    EXPECT_EQ(RecordText(*p.Query("RightDir")), "/srv/r/");
}

}  // namespace
}  // namespace zv
