// The dialogs of the Options menu and what the window does with their answers.

#include "core/settings.h"
#include "ui/dialogs/filters_dialog.h"
#include "ui/dialogs/mark_clear_dialog.h"
#include "ui/dialogs/settings_notebook.h"
#include "ui/window/main_window.h"

namespace zv {

void MainWindow::OpenFiltersDialog() {
    FiltersDialog dialog(this);
    const int result = dialog.exec();
    AppState& app = feed_.app;
    // A new include list needs a reading of both sides as changed masks do;
    // one pass serves both, and its fill applies a changed category too.
    const bool reread =
        result == kFiltersAttributes || result == kFiltersExclude || dialog.IncludeListRead();
    if (reread) {
        for (Side s : kSides) app.S(s).Refresh = 1;
        StartProcessing();
        if (result == kFiltersCategory) WriteProfileInt("FilterMode", app.FilterMode);
    } else if (result == kFiltersCategory) {
        ApplyFilter();
    }
}

void MainWindow::OpenSettingsNotebook() {
    SettingsNotebook notebook(this);
    notebook.exec();
}

void MainWindow::OpenMarkClearModesDialog() {
    MarkClearDialog dialog(this);
    dialog.exec();
}

}  // namespace zv
