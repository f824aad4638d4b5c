#pragma once

// The one program-wide record of options, paths, pipeline flags, counters,
// national settings and layout values. Options change only while the
// program is idle; during work each thread writes only its own side's
// fields, so plain fields need no lock. Fields that workers write while
// the user interface reads them are atomics.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/event.h"
#include "core/side.h"

namespace zv {

// Record capacities of the profile (bytes including the terminator). The
// in-memory strings may be longer; the profile refuses what does not fit.
inline constexpr std::size_t kPathRecord = 261;
inline constexpr std::size_t kMaskRecord = 128;
inline constexpr std::size_t kFontRecord = 63;
// Longest path the program handles (Linux PATH_MAX less the terminator).
inline constexpr std::size_t kMaxPath = 4095;

inline constexpr int32_t kFilterUnset = 99;

enum FilterModeValue : int32_t {
    kFilterAll = 0,
    kFilterAlike = 1,
    kFilterDifferent = 2,
    kFilterModified = 3,
    kFilterUnique = 4,
};

// What tells the two files of a pair apart.
enum CompareByValue : int32_t {
    kCompareByTime = 0,     // date and size
    kCompareByContent = 1,  // their bytes
};

// Attribute bits of a file entry and of directory-search masks.
enum : uint32_t {
    FILE_READONLY = 0x01,
    FILE_HIDDEN = 0x02,
    FILE_SYSTEM = 0x04,
    FILE_DIRECTORY = 0x10,
    FILE_ARCHIVED = 0x20,
    MUST_HAVE_DIRECTORY = 0x1000,
};

struct FramePosition {
    int32_t fl = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t cx = 0;
    int32_t cy = 0;
};

// Everything the program keeps for one side.
struct SideState {
    std::string Dir = "/";     // canonical directory, or the snapshot base string
    int32_t DirLen = 0;        // length of the directory prefix of loaded names
    std::string DirSaved;      // real directory while a snapshot is shown
    std::string SnapshotFile;  // non-empty: the side shows this snapshot
    int32_t ShowSubDirs = 0;   // Select Directory dialog setting
    std::atomic<int32_t> Refresh{1};
    std::atomic<uint32_t> FileCount{0};
    std::atomic<uint64_t> TotalBytes{0};
    std::atomic<int32_t> FontChanged{1};
    int32_t xVertSplitbar = 0;
    int32_t BackColor = 0;
    int32_t ForeColor = 0;
    std::string FontSizeName;
    int32_t CharWidth = 0;

    // Loader threads rewrite a side's base string while the window may show
    // it (the Statistics dialog, the title line, Open as Folder): writers and
    // such readers go through this lock.
    mutable std::mutex TextLock;
    std::string DirText() const {
        std::lock_guard lock(TextLock);
        return Dir;
    }
    // Stores a directory path and keeps its length in step.
    void SetDir(const std::string& dir) { SetBase(dir, static_cast<int32_t>(dir.size())); }
    void SetBase(const std::string& base, int32_t dirLen) {
        std::lock_guard lock(TextLock);
        Dir = base;
        DirLen = dirLen;
    }
    // From the next pass on the side shows the snapshot `file`. Its real
    // directory is kept aside only when it showed a directory, so that one
    // snapshot loaded after another still returns to that directory.
    void UseSnapshot(const std::string& file) {
        Refresh = 1;
        std::lock_guard lock(TextLock);
        if (SnapshotFile.empty()) DirSaved = Dir;
        SnapshotFile = file;
        Dir = file;
    }
    void ClearSnapshot() {
        std::lock_guard lock(TextLock);
        SnapshotFile.clear();
    }
};

struct AppState {
    // Options persisted in the profile.
    int32_t FilterMode = kFilterUnset;
    std::string IncludeFilter = "*.*";
    std::string ExcludeFilter;
    int32_t FileAttributesMask = FILE_ARCHIVED | FILE_READONLY;
    // Directories present on one side only form rows of their own.
    int32_t ShowDirectories = 0;
    std::string Editor = "gio";
    std::string EditorOptions = "open";
    std::string Comparitor = "meld";
    std::string ComparitorOptions;
    int32_t DisplayLogo = 1;
    int32_t DisplayDirSelect = 0;
    int32_t ShowButtons = 1;
    int32_t ShowProgress = 1;
    int32_t HilightIdentical = 0;
    int32_t MoveIsCopyDelete = 1;
    int32_t IgnoreReadOnlyAttributes = 0;
    int32_t DeleteToTrash = 1;  // the desktop program's deletes go to the Trash
    int32_t IndicateArchived = 0;
    // Alike pairs are read and compared byte for byte.
    int32_t CompareContents = 0;
    // kCompareByTime or kCompareByContent: what tells the files of a pair apart.
    int32_t CompareBy = kCompareByTime;
    // Files on one side only whose bytes match one on the other side only
    // pair up as moved.
    int32_t DetectMoves = 0;
    int32_t GenerateCmdFile = 0;
    int32_t ConfirmCopy = 1;
    int32_t ConfirmMove = 1;
    int32_t ConfirmDelete = 1;
    int32_t ConfirmEsc = 1;
    int32_t ConfirmExit = 1;
    int32_t MarkAllOnLeft = 1;
    int32_t ClearAllOnLeft = 1;
    int32_t ClearAllOnRight = 1;
    int32_t MarkAllMode = 4210;
    int32_t MarkNewMode = 4310;

    // Per-side paths, counters, flags and appearance.
    PerSide<SideState> sides;
    SideState& S(Side s) { return sides[s]; }
    const SideState& S(Side s) const { return sides[s]; }

    std::string IncludeListFile;
    std::string UnattendedSnapshotFile;
    std::string SnapshotComment;
    int32_t SnapshotSide = 1;  // 1 Left, 0 Right
    std::string ErrorLogName = "ZORVALEN.ERR";

    // Mode flags.
    int32_t SingleDirMode = 0;
    int32_t IncludeSubdirs = 0;
    int32_t UnattendedMode = 0;
    int32_t NoDirsInProfile = 0;

    // Pipeline and interaction state.
    std::atomic<int32_t> BusyCount{0};
    std::atomic<int32_t> ActionInProgress{0};
    std::atomic<int32_t> CloseRequested{0};
    std::atomic<int32_t> ContainersStale{0};
    std::atomic<int32_t> OverwriteAllDenied{0};
    std::atomic<int32_t> SkipAllDenied{0};
    // The "for all" answers to deleting for good a file no trash can take
    // (set per action run, like the two above).
    std::atomic<int32_t> PermanentDeleteAll{0};
    std::atomic<int32_t> PermanentSkipAll{0};
    // The "for all" answers to creating the missing folders of a target.
    std::atomic<int32_t> CreatePathAll{0};
    std::atomic<int32_t> SkipPathAll{0};

    // National settings.
    int32_t DateOrder = 0;
    int32_t Clock24 = 1;
    std::string AmText;
    std::string PmText;
    std::string ThousandsSep = ",";
    std::string DateSep = "/";
    std::string TimeSep = ":";
    int32_t LogoDisplayTime = -1;

    // Window layout and appearance.
    int32_t ClientWidth = 0;
    int32_t ClientHeight = 0;
    FramePosition FramePos;
    bool FramePosSet = false;  // false: the window system's default position
    std::array<FramePosition, 8> ButtonPos{};
    int32_t ClientBackColor = 0;
    int32_t ClientForeColor = 0;
    std::string ClientFontSizeName;
    std::array<int32_t, 8> ButtonBackColors{};
    std::array<int32_t, 8> ButtonForeColors{};
    std::array<std::string, 8> ButtonFontSizeNames{};

    // Shared synchronisation objects.
    Event CancelEvent;
    std::mutex PromptMutex;
};

// The live engine's (core/core_state.h).
AppState& App();

}  // namespace zv
