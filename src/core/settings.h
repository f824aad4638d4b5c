#pragma once

// The program's options in the settings profile: locating and reading it
// at start-up, Save Options, the window-state save, and the single-key
// writes that dialogs and commands make as soon as they change an option.
// Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/app_state.h"
#include "core/profile.h"

namespace zv {

inline constexpr const char* kProgramVersion = ZORV_PROGRAM_VERSION;
inline constexpr std::size_t kVersionRecord = 9;
// The profile's version record has a fixed size, its text and a NUL.
static_assert(std::char_traits<char>::length(kProgramVersion) + 1 == kVersionRecord);
inline constexpr std::size_t kButtonCount = 8;

// Frame position flags as the profile stores them.
enum : int32_t {
    SWP_ACTIVATE = 0x0080,
    SWP_MINIMIZE = 0x0400,
    SWP_MAXIMIZE = 0x0800,
};

// What the main window reports of itself when its state is saved.
struct FrameState {
    FramePosition pos;      // flags and the current rectangle
    FramePosition restore;  // the rectangle it returns to from minimized or maximized (fl unused)
    int32_t leftSplitbar = 0;
    int32_t rightSplitbar = 0;
};

// The main window installs this; without one (no window yet, headless
// runs) the window state is not saved.
using FrameStateProvider = std::function<std::optional<FrameState>()>;
void SetFrameStateProvider(FrameStateProvider provider);

// The profile opened at start-up, nothing before LoadSettings.
Profile* Hini();

// Zorvalen.ini in the current directory when one can be read there, else
// the one in the user's configuration directory.
std::string LocateProfile();

// Opens the profile, checks the version and reads every key into App().
void LoadSettings();
// Writes every option, then the window state, into `fileName` (relative to
// the current directory), by default into the profile that was read (the
// user's configuration directory when none was); the version record goes
// into the start-up profile.
void SaveAllSettings(const std::string& fileName = "");
// Writes the directories (unless NoDirsInProfile; a side showing a snapshot
// writes its real directory), the split bars (unless the frame is minimized)
// and the frame position.
void SaveWindowSettings(Profile& profile);

// The frame position from a profile: FramePos and FramePosSet, with the
// activate bit added unless minimized.
void ReadFrameSettings(const Profile& profile);
// The split-bar and frame keys for a window state (the rules above).
void WriteFrameSettings(Profile& profile, const FrameState& state);

// The record of a key as App() holds it now; nothing for an unknown key or
// a value too long for its record (such a value is not written and the old
// one stays).
std::optional<ProfileRecord> SettingRecord(const std::string& key);
// The record size of a key, 0 when the key is not one of the program's.
std::size_t SettingSize(const std::string& key);

// Single-key writes into the start-up profile, each followed by
// SuppressHardErrors. False when nothing was written (no profile, a value
// that does not fit, a failing medium: all best effort).
bool WriteProfileInt(const std::string& key, int32_t value);
bool WriteProfileString(const std::string& key, const std::string& value);  // size from the key
bool WriteProfileString(const std::string& key, const std::string& value, std::size_t size);
bool WriteProfileBytes(const std::string& key, const std::string& bytes);
// Writes the key's current value from App() (a dialog calls this after changing the field).
bool WriteSetting(const std::string& key);
// LeftDir and RightDir as the Select Directory dialog saves them: not at all
// under NoDirsInProfile; a side showing a snapshot writes its real directory.
bool WriteDirectorySettings();

}  // namespace zv
