#pragma once

// Where a Linux program keeps its own files (the XDG base directories):
// the options file in the configuration directory, the error logs in the
// state directory. Nothing of the program's own goes to the current
// directory, which is the user's.

#include <string>

namespace zv {

// $XDG_CONFIG_HOME/zorvalen/, else ~/.config/zorvalen/ (ending with '/').
std::string UserConfigDir();
// $XDG_STATE_HOME/zorvalen/, else ~/.local/state/zorvalen/ (ending with '/').
std::string UserStateDir();
// Creates the directory and its missing parents (mode 0700 for new ones);
// false when it does not exist afterwards.
bool MakeUserDir(const std::string& dir);

}  // namespace zv
