#pragma once

// Unattended mode (zorvalen -C FILE DIR): no display, no window. Loads DIR
// alone (single-directory mode), writes the snapshot of the shown rows to
// FILE and ends.

namespace zv {

// Runs with what ParseCommandLine left in AppState (UnattendedMode,
// SingleDirMode, FilterMode, UnattendedSnapshotFile, the left directory).
// Reports go to standard error (and so to the error log when standard
// error is redirected there). Returns the exit status: 0 only when the
// snapshot was written and the scan read everything, 2 otherwise (a scan
// that could not read something still writes what it read; an include list
// that cannot be read writes nothing and keeps the old snapshot).
int RunUnattended();

}  // namespace zv
