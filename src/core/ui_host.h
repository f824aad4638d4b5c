#pragma once

// The one seam between the engine and the screen. The desktop program
// implements it with Qt (each call carried out on the main thread: a
// blocking call where the caller must wait, a queued one where it only
// posts); tests and headless runs use ScriptedUiHost. Every method may be
// called from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/side.h"

namespace zv {

// Message-box styles: buttons, icon, default button, flags.
enum : uint32_t {
    MB_OK = 0x0000,
    MB_OKCANCEL = 0x0001,
    MB_RETRYCANCEL = 0x0002,
    MB_ABORTRETRYIGNORE = 0x0003,
    MB_YESNO = 0x0004,
    MB_YESNOCANCEL = 0x0005,
    MB_CANCEL = 0x0006,
    MB_ENTER = 0x0007,
    MB_ENTERCANCEL = 0x0008,
    MB_YESNOALL = 0x0009,        // Yes, Yes to All, No, No to All
    MB_YESNOALLCANCEL = 0x000A,  // the same and Cancel
    MB_BUTTONMASK = 0x000F,
    MB_NOICON = 0x0000,
    MB_ICONQUESTION = 0x0010,
    MB_WARNING = 0x0020,
    MB_INFORMATION = 0x0030,
    MB_CRITICAL = 0x0040,
    MB_ICONMASK = 0x00F0,
    MB_DEFBUTTON2 = 0x0100,
    MB_DEFBUTTON3 = 0x0200,
    MB_DEFMASK = 0x0300,
    MB_MOVEABLE = 0x4000,
};

// Answers of message boxes and dialogs.
enum : int {
    MBID_OK = 1,
    MBID_CANCEL = 2,
    MBID_ABORT = 3,
    MBID_RETRY = 4,
    MBID_IGNORE = 5,
    MBID_YES = 6,
    MBID_NO = 7,
    MBID_HELP = 8,
    MBID_ENTER = 9,
    MBID_YESALL = 10,
    MBID_NOALL = 11,
};

// The buttons a style shows, in order, and the one its default-button bits name.
std::vector<int> StyleButtons(uint32_t style);
int DefaultButton(uint32_t style);

enum class AlarmKind { Warning, Note, Error };

// What a file dialog asks for (the Generate .CMD file dialog, the snapshot
// dialogs, the include-list chooser).
struct FileDialogRequest {
    std::string title;
    std::string okText;
    std::string filter;       // e.g. "*.cmd"
    std::string initialPath;  // directory or file the dialog starts from
    bool forSave = true;
    int helpPanel = 0;
    // Non-zero: the snapshot dialog, whose Left/Right choice starts at this
    // button id (8202 Left, 8204 Right) and which, for saving, adds a
    // comment field. Its OK stores the side and the comment in AppState.
    int sideButton = 0;
};

// Access denied dialog result ids.
enum : int {
    DID_ACCESS_CANCEL = 2,
    DID_SKIP_THIS = 8222,
    DID_SKIP_ALL = 8224,
    DID_OVERWRITE_THIS = 8226,
    DID_OVERWRITE_ALL = 8228,
};

inline constexpr const char* kSystemErrorTitle = "DOS API Error";

class UiHost {
public:
    virtual ~UiHost() = default;

    // UM_BUSY sent: returns once the interface has entered (true) or left the busy state.
    virtual void SendBusy(bool enter) = 0;
    // UM_BUSY posted: returns at once.
    virtual void PostBusy(bool enter) = 0;
    // Text item 10100 of the progress dialog; goes nowhere without one.
    virtual void SetProgressText(const std::string& text) = 0;
    // The same item with a count of the phase's work (already throttled).
    virtual void SetProgressCount(const std::string& text) { SetProgressText(text); }
    // The frame title.
    virtual void SetTitle(const std::string& title) = 0;
    // Whether the Statistics dialog is open, and its items (control id, text).
    virtual bool StatsDialogOpen() = 0;
    virtual void SetStatsItems(const std::vector<std::pair<int, std::string>>& items) = 0;
    // UM_REPORT: shown in a box on the main thread; returns whether it was posted.
    virtual bool PostReport(const std::string& text, int severity) = 0;
    // A modal message box; blocks the caller until answered, returns the button id.
    virtual int MessageBox(const std::string& text, const std::string& title, uint32_t style) = 0;
    // The box of a failing system call (ReportDosError): `text` names what
    // failed, `reason` is the system's message, `composed` the two as the
    // box shows them. A host that reports in words of its own takes the
    // parts; the others show `composed` in a box titled "DOS API Error".
    virtual int SystemErrorBox(const std::string& text, const std::string& reason,
                               const std::string& composed, uint32_t style);
    // The Access denied dialog for a path and an action code; returns a DID_ id.
    virtual int AccessDenied(const std::string& path, int actionCode) = 0;
    // A file dialog; nothing when the user cancelled.
    virtual std::optional<std::string> ChooseFile(const FileDialogRequest& request) = 0;
    virtual void Alarm(AlarmKind kind) = 0;
    // UM_PROCESSINGDONE.
    virtual void PostProcessingDone() = 0;
    // The quit message to the client window (unattended end).
    virtual void PostQuit() = 0;
    // The Copy and Move buttons of the button bar (off while a snapshot is shown).
    virtual void SetCopyMoveEnabled(bool enabled) = 0;
    // Brings a record of a side's container to just below the top of its view.
    virtual void ScrollRecordIntoView(Side side, uint64_t recordId) = 0;
};

// The live engine's host; a ScriptedUiHost until the program installs another.
UiHost& Host();
void SetHost(UiHost* host);  // nullptr puts the built-in scripted host back

// The busy count as UM_BUSY keeps it: enter raises it, leave lowers it, never below 0.
// Returns the new count.
int32_t ApplyBusy(bool enter);

}  // namespace zv
