// What the pages of the "Option settings" notebook hold. A new option is one
// row in a table below; its page builds itself from the rows.

#include <algorithm>

#include "ui/dialogs/settings_notebook.h"

namespace zv {

namespace {

// Dialog ids of the pages. They tie the rows of the control tables to a tab: BuildPage compares
// them, and a control whose page id is not in kPages is never built.
enum : int {
    kEditorPage = 12060,
    kComparitorPage = 12070,
    kStartupPage = 14100,
    kShowPage = 14200,
    kMiscPage = 14800,
    kConfirmPage = 14900,
};

// The order here is the tab order, and PageHelp uses the tab index to find the row. The last
// number is the control that gets the focus when the page is turned to; if it names no control on
// that page, the Help button gets it.
constexpr SettingsPage kPages[] = {
    {"Comparitor", "Comparitor options", "Comparitor", kComparitorPage, 8150},
    {"Confirm", "Confirmations", "Confirmation options", kConfirmPage, 8620},
    {"Editor", "Editor options", "Editor", kEditorPage, 8140},
    {"Misc", "Miscellaneous options", "Miscellaneous options", kMiscPage, 8580},
    {"Show", "Show options", "Showing options", kShowPage, 8440},
    {"Startup", "Startup options", "Startup options", kStartupPage, 8420},
};

using E = SettingEffect;
// Rows of one page appear in the order they have here. The last column decides what a click sets
// off: E::None only stores the option, while E::Refill and E::Reread start work and are refused
// during a pass.
constexpr SettingsCheckBox kCheckBoxes[] = {
    {kComparitorPage, 8154, "Compare file contents of 'alike' files", &AppState::CompareContents,
     "CompareContents", E::Refill},
    {kComparitorPage, 8158, "Detect moved and renamed files", &AppState::DetectMoves, "DetectMoves",
     E::Refill},
    {kStartupPage, 8420, "Display Logo at start", &AppState::DisplayLogo, "DisplayLogo", E::None},
    {kStartupPage, 8422, "Select Directories at start", &AppState::DisplayDirSelect,
     "DisplayDirSelect", E::None},
    {kShowPage, 8440, "Show Buttons", &AppState::ShowButtons, "ShowButtons", E::Layout},
    {kShowPage, 8442, "Show Progress dialog", &AppState::ShowProgress, "ShowProgress", E::None},
    {kShowPage, 8446, "Highlight 'identical' Files", &AppState::HilightIdentical,
     "HilightIdentical", E::Reread},
    {kShowPage, 8448, "Indicate {a}rchived Files", &AppState::IndicateArchived, "IndicateArchived",
     E::Refill},
    {kMiscPage, 8580, "Ignore target File Attributes", &AppState::IgnoreReadOnlyAttributes,
     "IgnoreReadOnlyAttributes", E::None},
    {kMiscPage, 8582, "'Move' does Copy/Delete", &AppState::MoveIsCopyDelete, "MoveIsCopyDelete",
     E::None},
    {kMiscPage, 8584, "Delete moves files to the Trash", &AppState::DeleteToTrash, "DeleteToTrash",
     E::None},
    {kConfirmPage, 8620, "Confirm on Copy", &AppState::ConfirmCopy, "ConfirmCopy", E::None},
    {kConfirmPage, 8622, "Confirm on Move", &AppState::ConfirmMove, "ConfirmMove", E::None},
    {kConfirmPage, 8624, "Confirm on Delete", &AppState::ConfirmDelete, "ConfirmDelete", E::None},
    {kConfirmPage, 8626, "Confirm on 'Esc' cancel/Abort", &AppState::ConfirmEsc, "ConfirmEsc",
     E::None},
    {kConfirmPage, 8628, "Confirm on Exit", &AppState::ConfirmExit, "ConfirmExit",
     E::CloseWhenBusy},
};

// A choice takes two ids, its own and the next: 8156 and 8157 here, so 8157 must not be given to
// another control.
constexpr SettingsChoice kChoices[] = {
    {kComparitorPage,
     8156,
     "Compare by:",
     {"date and size", "content"},
     &AppState::CompareBy,
     "CompareBy",
     E::Refill},
};

// No effect column, since texts are stored only when the notebook closes. On the Comparitor page
// these rows come first, giving the order 8150, 8152, 8156 with 8157, 8154, 8158.
constexpr SettingsTextField kTextFields[] = {
    {kEditorPage, 8140, "Editor path/file:", &AppState::Editor, "Editor"},
    {kEditorPage, 8142, "Editor options:", &AppState::EditorOptions, "EditorOptions"},
    {kComparitorPage, 8150, "Compare program path/file:", &AppState::Comparitor, "Comparitor"},
    {kComparitorPage, 8152, "Comparitor options:", &AppState::ComparitorOptions,
     "ComparitorOptions"},
};

constexpr int kTabPadding = 16;
constexpr int kTabLinePadding = 12;
constexpr int kTabHeightUnmeasured = 28;

}  // namespace

// The spans returned here and below view static arrays, so pointers to their rows stay valid while
// the program runs; the click handlers rely on that.
std::span<const SettingsPage> SettingsPages() {
    return kPages;
}
std::span<const SettingsCheckBox> SettingsCheckBoxes() {
    return kCheckBoxes;
}
std::span<const SettingsChoice> SettingsChoices() {
    return kChoices;
}
std::span<const SettingsTextField> SettingsTextFields() {
    return kTextFields;
}

// Widths 40, 72 and 55 with a line height of 16 give 72 + 16 = 88 by 16 + 12 = 28. The height does
// not depend on the texts, so an empty list still gets one.
NotebookTabSize SizeNotebookTabs(std::span<const int> textWidths, std::optional<int> lineHeight) {
    NotebookTabSize size;
    for (int w : textWidths) size.width = std::max(size.width, w);
    if (size.width != 0) size.width += kTabPadding;
    size.height = lineHeight ? *lineHeight + kTabLinePadding : kTabHeightUnmeasured;
    return size;
}

}  // namespace zv
