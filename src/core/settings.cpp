/*
 * Moves the options, directories and window position between the application state and a profile
 * of keyed, fixed-size records. Two tables tie each key to its size and field, and ReadKey and
 * RecordOf use them to go from record to field and back. LoadSettings opens the profile that
 * Hini() returns and has to run first: until then the single-key writers have no profile and
 * return false. Directories and the frame take paths of their own, because a path may outgrow its
 * record and a minimized or maximized window is stored with its restored rectangle. Saving goes
 * through SaveAllSettings, which writes the options and then calls SaveWindowSettings.
 */
#include "core/settings.h"

#include <memory>
#include <utility>
#include <vector>

#include "core/core_state.h"
#include "core/platform/files.h"
#include "core/report.h"

namespace zv {

namespace {

// Which stored integers ReadKey lets into a field. Writing does not apply it, and neither does
// ReadFrameSettings.
enum class Check {
    Any,      // any 32-bit value (colours, split bars, masks)
    Flag,     // 0 or 1
    MarkAll,  // 4210, 4220, 4230, 4240
    MarkNew,  // 4310, 4320, 4330, 4340
};

// One profile key and where its value lives. Exactly one of the accessors is set.
struct KeyDef {
    const char* key;
    // Exact byte size of the record. ReadKey ignores a stored record of any other size, so
    // changing this drops the values users have saved.
    std::size_t size;
    int32_t& (*intRef)() = nullptr;
    Check check = Check::Any;
    std::string& (*stringRef)() = nullptr;
    std::array<int32_t, 8>& (*colorsRef)() = nullptr;
    std::array<std::string, 8>& (*fontsRef)() = nullptr;
    bool saved = true;  // part of Save Options' list (split bars go with the window state)
};

// An integer record is 4 bytes whatever its check.
KeyDef Int(const char* key, int32_t& (*ref)(), Check check = Check::Any) {
    KeyDef d{key, 4};
    d.intRef = ref;
    d.check = check;
    return d;
}
KeyDef Str(const char* key, std::size_t size, std::string& (*ref)()) {
    KeyDef d{key, size};
    d.stringRef = ref;
    return d;
}

// The unary plus turns the captureless lambda into the plain function pointer that KeyDef holds.
// App() is called when the accessor runs, not when the table is built.
#define ZV_INT(field) +[]() -> int32_t& { return App().field; }
#define ZV_STR(field) +[]() -> std::string& { return App().field; }
#define ZV_SIDE_INT(side, field) +[]() -> int32_t& { return App().S(Side::side).field; }
#define ZV_SIDE_STR(side, field) +[]() -> std::string& { return App().S(Side::side).field; }

// The option keys in the order they are read (and, without the split bars, saved).
const std::vector<KeyDef>& OptionKeys() {
    // Built once, on the first call, and not changed afterwards, so the pointers FindKey returns
    // into it stay valid.
    static const std::vector<KeyDef> keys = [] {
        std::vector<KeyDef> k;
        k.push_back(Int("FilterMode", ZV_INT(FilterMode)));
        k.push_back(Str("IncludeFilter", kMaskRecord, ZV_STR(IncludeFilter)));
        k.push_back(Str("ExcludeFilter", kMaskRecord, ZV_STR(ExcludeFilter)));
        k.push_back(Int("FileAttributesMask", ZV_INT(FileAttributesMask)));
        k.push_back(Int("ShowDirectories", ZV_INT(ShowDirectories), Check::Flag));
        k.push_back(Str("Editor", kPathRecord, ZV_STR(Editor)));
        k.push_back(Str("EditorOptions", kPathRecord, ZV_STR(EditorOptions)));
        k.push_back(Str("Comparitor", kPathRecord, ZV_STR(Comparitor)));
        k.push_back(Str("ComparitorOptions", kPathRecord, ZV_STR(ComparitorOptions)));
        k.push_back(Int("DisplayLogo", ZV_INT(DisplayLogo), Check::Flag));
        k.push_back(Int("DisplayDirSelect", ZV_INT(DisplayDirSelect), Check::Flag));
        k.push_back(Int("ShowButtons", ZV_INT(ShowButtons), Check::Flag));
        k.push_back(Int("ShowProgress", ZV_INT(ShowProgress), Check::Flag));
        k.push_back(Int("HilightIdentical", ZV_INT(HilightIdentical), Check::Flag));
        k.push_back(Int("MoveIsCopyDelete", ZV_INT(MoveIsCopyDelete), Check::Flag));
        k.push_back(Int("IgnoreReadOnlyAttributes", ZV_INT(IgnoreReadOnlyAttributes), Check::Flag));
        k.push_back(Int("DeleteToTrash", ZV_INT(DeleteToTrash), Check::Flag));
        k.push_back(Int("IndicateArchived", ZV_INT(IndicateArchived), Check::Flag));
        k.push_back(Int("CompareContents", ZV_INT(CompareContents), Check::Flag));
        k.push_back(Int("ConfirmCopy", ZV_INT(ConfirmCopy), Check::Flag));
        k.push_back(Int("ConfirmMove", ZV_INT(ConfirmMove), Check::Flag));
        k.push_back(Int("ConfirmDelete", ZV_INT(ConfirmDelete), Check::Flag));
        k.push_back(Int("ConfirmEsc", ZV_INT(ConfirmEsc), Check::Flag));
        k.push_back(Int("ConfirmExit", ZV_INT(ConfirmExit), Check::Flag));
        k.push_back(Int("LeftShowSubDirs", ZV_SIDE_INT(Left, ShowSubDirs), Check::Flag));
        k.push_back(Int("RightShowSubDirs", ZV_SIDE_INT(Right, ShowSubDirs), Check::Flag));
        k.push_back(Int("ClientBackColor", ZV_INT(ClientBackColor)));
        k.push_back(Int("ClientForeColor", ZV_INT(ClientForeColor)));
        k.push_back(Str("ClientFontSizeName", kFontRecord, ZV_STR(ClientFontSizeName)));
        k.push_back(Int("LeftBackColor", ZV_SIDE_INT(Left, BackColor)));
        k.push_back(Int("LeftForeColor", ZV_SIDE_INT(Left, ForeColor)));
        k.push_back(Str("LeftFontSizeName", kFontRecord, ZV_SIDE_STR(Left, FontSizeName)));
        k.push_back(Int("LeftxVertSplitbar", ZV_SIDE_INT(Left, xVertSplitbar)));
        // back() is the entry just pushed, so this has to follow its push directly. The split bar
        // is read with the options but written by AppendFrameRecords.
        k.back().saved = false;
        k.push_back(Int("RightBackColor", ZV_SIDE_INT(Right, BackColor)));
        k.push_back(Int("RightForeColor", ZV_SIDE_INT(Right, ForeColor)));
        k.push_back(Str("RightFontSizeName", kFontRecord, ZV_SIDE_STR(Right, FontSizeName)));
        k.push_back(Int("RightxVertSplitbar", ZV_SIDE_INT(Right, xVertSplitbar)));
        k.back().saved = false;
        k.push_back(Int("MarkAllOnLeft", ZV_INT(MarkAllOnLeft), Check::Flag));
        k.push_back(Int("ClearAllOnLeft", ZV_INT(ClearAllOnLeft), Check::Flag));
        k.push_back(Int("ClearAllOnRight", ZV_INT(ClearAllOnRight), Check::Flag));
        k.push_back(Int("MarkAllMode", ZV_INT(MarkAllMode), Check::MarkAll));
        k.push_back(Int("MarkNewMode", ZV_INT(MarkNewMode), Check::MarkNew));
        // RecordOf writes all 8 array elements while ReadKey expects kButtonCount of them, so the
        // two numbers have to agree. With 8 buttons the record is 4 * 8 = 32 bytes.
        KeyDef back{"ButtonBackColors", 4 * kButtonCount};
        back.colorsRef = +[]() -> std::array<int32_t, 8>& { return App().ButtonBackColors; };
        k.push_back(back);
        KeyDef fore{"ButtonForeColors", 4 * kButtonCount};
        fore.colorsRef = +[]() -> std::array<int32_t, 8>& { return App().ButtonForeColors; };
        k.push_back(fore);
        // One record holds all the names, each in a slot of kFontRecord bytes.
        KeyDef fonts{"ButtonFontSizeNames", kFontRecord * kButtonCount};
        fonts.fontsRef = +[]() -> std::array<std::string, 8>& { return App().ButtonFontSizeNames; };
        k.push_back(fonts);
        return k;
    }();
    return keys;
}

// Keys outside the option list: directories, the frame and GenerateCmdFile.
const std::vector<KeyDef>& OtherKeys() {
    // Kept apart from OptionKeys so that the loops in LoadSettings and SaveAllSettings pass these
    // by. FindKey still finds them for single reads and writes.
    static const std::vector<KeyDef> keys = [] {
        std::vector<KeyDef> k;
        k.push_back(Str("LeftDir", kPathRecord, ZV_SIDE_STR(Left, Dir)));
        k.push_back(Str("RightDir", kPathRecord, ZV_SIDE_STR(Right, Dir)));
        k.push_back(Int(
            "Framefl", +[]() -> int32_t& { return App().FramePos.fl; }));
        k.push_back(Int(
            "Framex", +[]() -> int32_t& { return App().FramePos.x; }));
        k.push_back(Int(
            "Framey", +[]() -> int32_t& { return App().FramePos.y; }));
        k.push_back(Int(
            "Framecx", +[]() -> int32_t& { return App().FramePos.cx; }));
        k.push_back(Int(
            "Framecy", +[]() -> int32_t& { return App().FramePos.cy; }));
        k.push_back(Int("GenerateCmdFile", ZV_INT(GenerateCmdFile), Check::Flag));
        return k;
    }();
    return keys;
}

#undef ZV_INT
#undef ZV_STR
#undef ZV_SIDE_INT
#undef ZV_SIDE_STR

// Returns null for a key in neither table, which includes "ZorvalenVersion" and the "Long"
// directory keys. Callers have to test for it unless the key is known to be listed.
const KeyDef* FindKey(const std::string& key) {
    for (const auto* list : {&OptionKeys(), &OtherKeys()})
        for (const KeyDef& d : *list)
            if (key == d.key) return &d;
    return nullptr;
}

bool Acceptable(Check check, int32_t v) {
    switch (check) {
        case Check::Any:
            return true;
        case Check::Flag:
            return v == 0 || v == 1;
        case Check::MarkAll:
            return v == 4210 || v == 4220 || v == 4230 || v == 4240;
        case Check::MarkNew:
            return v == 4310 || v == 4320 || v == 4330 || v == 4340;
    }
    // Reached only by a value outside the enumeration, which is refused.
    return false;
}

// The opposite of ReadKey. An empty result means the value does not fit its record, and callers
// then leave the stored one alone.
std::optional<ProfileRecord> RecordOf(const KeyDef& d) {
    if (d.intRef) return IntRecord(d.key, d.intRef());
    if (d.stringRef) return StringRecord(d.key, d.stringRef(), d.size);
    if (d.colorsRef) {
        std::string bytes;
        for (int32_t c : d.colorsRef()) bytes += IntBytes(c);
        return BytesRecord(d.key, bytes);
    }
    std::string bytes;
    for (const std::string& name : d.fontsRef()) {
        auto slot = StringRecord(d.key, name, kFontRecord);
        if (!slot) return std::nullopt;  // one name too long: keep the stored record
        // Only the slot's bytes are used; its key is dropped. Name i has to begin at kFontRecord *
        // i, where ReadKey looks for it.
        bytes += slot->bytes;
    }
    return BytesRecord(d.key, bytes);
}

// Reads one key into its field when the stored record has the key's size.
void ReadKey(const Profile& profile, const KeyDef& d) {
    auto bytes = profile.Query(d.key);
    // A missing or differently sized record leaves the field at its present value. The size test
    // also keeps the substr offsets below within the record: with 8 buttons the last colour is at
    // 28 of 32 bytes.
    if (!bytes || bytes->size() != d.size) return;
    if (d.intRef) {
        int32_t v = RecordInt(*bytes);
        // A stored 2 for a flag is dropped, and the field keeps what it had.
        if (Acceptable(d.check, v)) d.intRef() = v;
    } else if (d.stringRef) {
        d.stringRef() = RecordText(*bytes);
    } else if (d.colorsRef) {
        for (std::size_t i = 0; i < kButtonCount; ++i)
            d.colorsRef()[i] = RecordInt(bytes->substr(4 * i, 4));
    } else {
        for (std::size_t i = 0; i < kButtonCount; ++i)
            d.fontsRef()[i] = RecordText(bytes->substr(kFontRecord * i, kFontRecord));
    }
}

// The current directory in canonical form ("/" at the root).
std::string CanonicalCurrentDir() {
    // "/home/a" becomes "/home/a/". Callers append a file name directly and rely on the final
    // slash.
    std::string dir = fs::CurrentDir();
    if (dir.empty()) return "/";
    if (dir.back() != '/') dir += '/';
    return dir;
}

// A directory too long for its fixed-size record is kept under a key of
// its own beside it ("LeftDirLong"), as a string of its own length; the
// fixed record keeps its size and its last value. An empty long record
// means the fixed one holds the directory.
std::string LongDirKey(const char* key) {
    return std::string(key) + "Long";
}

void ReadDirectory(const Profile& profile, Side side, const char* key) {
    SideState& s = App().S(side);
    // "/" counts as not set yet, so LoadSettings can run after the sides have been given
    // directories without overriding them.
    if (s.Dir != "/") return;  // the command line or a caller set it already
    std::string dir;
    auto longBytes = profile.Query(LongDirKey(key));
    // The long record wins, but only when it is larger than kPathRecord. The one-byte empty record
    // that DirectoryRecords writes to retire it fails this test, and the fixed record is read
    // instead.
    if (longBytes && longBytes->size() > kPathRecord) dir = RecordText(*longBytes);
    auto bytes = profile.Query(key);
    if (dir.empty() && bytes && bytes->size() == kPathRecord) dir = RecordText(*bytes);
    // Only an absolute path is a directory of ours; a hand-edited one may lack its final '/'.
    if (dir.empty() || dir[0] != '/') {
        dir = CanonicalCurrentDir();
    } else {
        // Set when either side has a stored absolute path; falling back to the current directory
        // does not set it.
        Core().startup.dirRemembered = true;
    }
    if (dir.back() != '/') {
        dir += '/';
    }
    s.SetDir(dir);
}

// The records of the directory a side saves: its real one while it shows a
// snapshot. The fields are left as they are: the side still shows the
// snapshot after a save.
// `target`, when given, is the profile they go to: a long record it holds
// from before is emptied when the directory fits the fixed one again.
std::vector<ProfileRecord> DirectoryRecords(Side side, const char* key,
                                            const Profile* target = nullptr) {
    const SideState& s = App().S(side);
    const std::string& dir = s.SnapshotFile.empty() ? s.Dir : s.DirSaved;
    // Without an absolute path there are no records, so what the profile holds stays as it is.
    if (dir.empty() || dir[0] != '/') return {};
    std::vector<ProfileRecord> records;
    // A directory that fits gives the fixed record, one that does not gives only the long record.
    // SettingRecord relies on the first record's key to tell the two apart.
    if (auto fixed = StringRecord(key, dir, kPathRecord)) {
        records.push_back(*fixed);
        // ReadDirectory prefers a long record, so one left over from an earlier, longer directory
        // would hide the value just saved.
        if (target && target->QuerySize(LongDirKey(key)))
            records.push_back(*StringRecord(LongDirKey(key), "", 1));
    } else if (auto whole = StringRecord(LongDirKey(key), dir, dir.size() + 1)) {
        records.push_back(*whole);
    }
    return records;
}

void AppendDirectoryRecords(std::vector<ProfileRecord>& records, const Profile* target) {
    // Holds back both sides. WriteDirectorySettings then has nothing to write and returns false.
    if (App().NoDirsInProfile) return;
    for (auto& r : DirectoryRecords(Side::Left, "LeftDir", target)) records.push_back(std::move(r));
    for (auto& r : DirectoryRecords(Side::Right, "RightDir", target))
        records.push_back(std::move(r));
}

// Besides collecting records this updates the application state, so the fields agree with what is
// about to be written.
void AppendFrameRecords(std::vector<ProfileRecord>& records, const FrameState& state) {
    AppState& app = App();
    FramePosition pos = state.pos;
    // The split bars of a minimized window are not taken over; the fields and the stored records
    // keep their last values.
    if (!(pos.fl & SWP_MINIMIZE)) {
        app.S(Side::Left).xVertSplitbar = state.leftSplitbar;
        app.S(Side::Right).xVertSplitbar = state.rightSplitbar;
        records.push_back(IntRecord("LeftxVertSplitbar", state.leftSplitbar));
        records.push_back(IntRecord("RightxVertSplitbar", state.rightSplitbar));
    }
    // The rectangle of a minimized or maximized window is not its normal one, so the restored
    // rectangle is stored in its place. The flags stay, so a maximized window is saved as
    // maximized with its normal size beside it.
    if (pos.fl & (SWP_MINIMIZE | SWP_MAXIMIZE)) {
        pos.x = state.restore.x;
        pos.y = state.restore.y;
        pos.cx = state.restore.cx;
        pos.cy = state.restore.cy;
    }
    app.FramePos = pos;
    app.FramePosSet = true;
    records.push_back(IntRecord("Framefl", pos.fl));
    records.push_back(IntRecord("Framex", pos.x));
    records.push_back(IntRecord("Framey", pos.y));
    records.push_back(IntRecord("Framecx", pos.cx));
    records.push_back(IntRecord("Framecy", pos.cy));
}

// Returns false when no profile is open as well as when the write fails. The writers further down
// call SuppressHardErrors on their early returns too, so a new way out of them needs it as well.
bool WriteToHini(const ProfileRecord& record) {
    Profile* hini = Hini();
    bool ok = hini && hini->Write(record);
    SuppressHardErrors();
    return ok;
}

}  // namespace

// SaveWindowSettings asks the provider at each save. With no provider, or one that returns no
// state, the frame records are left out.
void SetFrameStateProvider(FrameStateProvider provider) {
    Core().frameProvider = std::move(provider);
}

// Core() owns the profile. The pointer is null before LoadSettings, and a further LoadSettings
// replaces the object, so do not keep it across that call.
Profile* Hini() {
    return Core().hini.get();
}

std::string LocateProfile() {
    // A profile in the current directory wins over the user's own. Its path is completed with the
    // directory as it is now.
    if (fs::OpenExisting(kProfileFileName).ok()) return CanonicalCurrentDir() + kProfileFileName;
    return UserProfilePath();
}

void LoadSettings() {
    // Has to come first: the IncludeFilter default below is written through WriteToHini, which
    // uses this profile.
    Core().hini = std::make_unique<Profile>(LocateProfile());
    Profile& profile = *Hini();
    AppState& app = App();

    const std::string version(kProgramVersion, kVersionRecord);  // with its NUL
    auto stored = profile.Query("ZorvalenVersion");
    // Written only when missing or different, so an ordinary start leaves the record alone.
    if (!stored || *stored != version)
        profile.Write(ProfileRecord{"ZorvalenVersion", version, RecordForm::String});

    ReadDirectory(profile, Side::Left, "LeftDir");
    ReadDirectory(profile, Side::Right, "RightDir");
    for (const KeyDef& d : OptionKeys()) {
        ReadKey(profile, d);
        // The table accepts any integer for this key, so its range is tested here. kFilterUnset is
        // let through; another value outside kFilterAll to kFilterUnique becomes kFilterAll, in
        // memory only.
        if (std::string(d.key) == "FilterMode" && app.FilterMode != kFilterUnset &&
            (app.FilterMode < kFilterAll || app.FilterMode > kFilterUnique))
            app.FilterMode = kFilterAll;
        // Covers a stored empty filter as well as a missing record that left the field empty.
        // Unlike the FilterMode correction, this one is written back to the profile.
        if (std::string(d.key) == "IncludeFilter" && app.IncludeFilter.empty()) {
            app.IncludeFilter = "*.*";
            WriteToHini(*StringRecord("IncludeFilter", app.IncludeFilter, kMaskRecord));
        }
    }
    ReadFrameSettings(profile);
    SuppressHardErrors();
}

void ReadFrameSettings(const Profile& profile) {
    AppState& app = App();
    // The window system's default position until the profile says otherwise.
    app.FramePos = FramePosition{};
    int read = 0;
    for (const char* key : {"Framex", "Framey", "Framecx", "Framecy", "Framefl"}) {
        // Not tested for null below, so each name in this loop has to stay listed in OtherKeys.
        const KeyDef* d = FindKey(key);
        auto bytes = profile.Query(key);
        if (!bytes || bytes->size() != 4) continue;
        d->intRef() = RecordInt(*bytes);
        // The flags are not part of the rectangle. With Framex, Framey and Framecx stored but no
        // Framecy, read ends at 3 and FramePosSet stays false, although the three values are in
        // FramePos.
        if (std::string(key) != "Framefl") ++read;
    }
    // Only a whole rectangle places the window; part of one is no position.
    app.FramePosSet = read == 4;
    // A window that was not saved minimized is activated when it is placed.
    if (!(app.FramePos.fl & SWP_MINIMIZE)) app.FramePos.fl |= SWP_ACTIVATE;
}

void SaveAllSettings(const std::string& fileName) {
    // A program started from a menu runs in the home folder: a profile
    // written there by default would override the configuration directory.
    std::string path = fileName;
    Profile* hini = Hini();
    // With no name the open profile's own file is used. A relative name is completed with the
    // current directory: "a.ini" in "/home/a" gives "/home/a/a.ini".
    if (path.empty())
        path = hini ? hini->Path() : UserProfilePath();
    else if (path[0] != '/')
        path = CanonicalCurrentDir() + path;
    Profile target(path);
    if (hini)
        hini->Write(ProfileRecord{"ZorvalenVersion", std::string(kProgramVersion, kVersionRecord),
                                  RecordForm::String});
    std::vector<ProfileRecord> records;
    for (const KeyDef& d : OptionKeys()) {
        if (!d.saved) continue;
        // An option that does not fit its record is skipped and does not stop the others from
        // being saved.
        if (auto r = RecordOf(d)) records.push_back(*r);
    }
    target.Write(records);
    // Adds what the option loop leaves out: directories, split bars and the frame.
    SaveWindowSettings(target);
}

void SaveWindowSettings(Profile& profile) {
    std::vector<ProfileRecord> records;
    // The profile is also passed as the target, so an outdated long directory record in it gets
    // emptied.
    AppendDirectoryRecords(records, &profile);
    if (const FrameStateProvider& frame = Core().frameProvider)
        if (auto state = frame()) AppendFrameRecords(records, *state);
    if (!records.empty()) profile.Write(records);
    SuppressHardErrors();
}

// Takes the state from the caller and does not ask the provider. AppendFrameRecords adds at least
// the five frame records, so the list needs no test for empty.
void WriteFrameSettings(Profile& profile, const FrameState& state) {
    std::vector<ProfileRecord> records;
    AppendFrameRecords(records, state);
    profile.Write(records);
    SuppressHardErrors();
}

std::optional<ProfileRecord> SettingRecord(const std::string& key) {
    // The directories are handled before the table lookup, because the table's accessor gives the
    // directory shown, which for a snapshot is not the one to save.
    for (auto [side, name] :
         {std::pair{Side::Left, "LeftDir"}, std::pair{Side::Right, "RightDir"}}) {
        if (key != name) continue;
        // The fixed-size record only: a caller that wants the long one too
        // writes the directory settings.
        auto records = DirectoryRecords(side, name);
        // For a directory too long for the fixed record the first key is "LeftDirLong", not
        // "LeftDir". The result is then empty, and WriteSetting returns false without writing.
        if (records.empty() || records[0].key != key) return std::nullopt;
        return records[0];
    }
    const KeyDef* d = FindKey(key);
    if (!d) return std::nullopt;
    return RecordOf(*d);
}

std::size_t SettingSize(const std::string& key) {
    // The version record is in neither table, so its size is given here. 0 stands for an unknown
    // key.
    if (key == "ZorvalenVersion") return kVersionRecord;
    const KeyDef* d = FindKey(key);
    return d ? d->size : 0;
}

// Neither the key nor the value is checked. A flag written as 2 is stored but refused by ReadKey
// at the next load.
bool WriteProfileInt(const std::string& key, int32_t value) {
    return WriteToHini(IntRecord(key, value));
}

// For keys whose size is known here. An unknown key, such as "LeftDirLong", is refused; the
// overload with a size takes any key.
bool WriteProfileString(const std::string& key, const std::string& value) {
    std::size_t size = SettingSize(key);
    if (size == 0) {
        SuppressHardErrors();
        return false;
    }
    return WriteProfileString(key, value, size);
}

bool WriteProfileString(const std::string& key, const std::string& value, std::size_t size) {
    auto record = StringRecord(key, value, size);
    // A value that does not fit is refused as a whole, so the stored record keeps its old value.
    if (!record) {
        SuppressHardErrors();
        return false;
    }
    return WriteToHini(*record);
}

bool WriteProfileBytes(const std::string& key, const std::string& bytes) {
    const KeyDef* d = FindKey(key);
    // Hex serves the colour and font arrays and keys the tables do not know. The length of the
    // bytes is not compared with the key's size; ReadKey would ignore a record of the wrong
    // length.
    RecordForm form = RecordForm::Hex;
    if (d && d->stringRef) form = RecordForm::String;
    if (d && d->intRef) form = RecordForm::Int;
    return WriteToHini(ProfileRecord{key, bytes, form});
}

// Stores the field's present value under its key. Returns false for an unknown key or a value with
// no record.
bool WriteSetting(const std::string& key) {
    auto record = SettingRecord(key);
    if (!record) {
        SuppressHardErrors();
        return false;
    }
    return WriteToHini(*record);
}

bool WriteDirectorySettings() {
    std::vector<ProfileRecord> records;
    Profile* hini = Hini();
    AppendDirectoryRecords(records, hini);
    // False also when there was nothing to write, as when neither side has an absolute path.
    bool ok = hini && !records.empty() && hini->Write(records);
    SuppressHardErrors();
    return ok;
}

}  // namespace zv
