#pragma once

// What a scan does when a directory cannot be listed or an entry cannot be
// examined: the Abort/Retry/Ignore box, asked on the scanning thread, and
// the cases that are no problem at all (something removed while it was
// being read).

#include <string>

#include "core/platform/files.h"

namespace zv {

// The box about a directory that could not be opened. The text names every
// entry of the directory in the shell's spelling ("dir/*"), which is what
// the listing asked for. Returns the button pressed.
int AskAboutUnlistable(const fs::Status& status, const std::string& dir);

// A directory below the top that is gone (or no longer a directory) by the
// time it is opened: that is the end of it, not an error.
bool DirectoryVanished(const fs::Status& status);

enum class EntryOutcome { Keep, Skip, Abort };

// An entry of `dir` that `reader` listed but could not examine: examines it
// again and asks until it can be examined (Keep, its fields filled in), is
// gone or ignored (Skip), or the user aborts. Without a reader Retry only
// asks again.
EntryOutcome SettleEntryProblem(fs::DirReader* reader, const std::string& dir,
                                fs::FoundEntry& entry);

}  // namespace zv
