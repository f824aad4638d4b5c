#pragma once

// Where a Linux program keeps its own files (the XDG base directories):
// the options file in the configuration directory, the error logs in the
// state directory. Nothing of the program's own goes to the current
// directory, which is the user's.

#include <string>

namespace zv {

// $HOME, else the home directory of the password database, else "/"
// (ending with '/').
std::string UserHomeDir();
// $XDG_CONFIG_HOME/zorvalen/, else ~/.config/zorvalen/ (ending with '/').
std::string UserConfigDir();
// $XDG_STATE_HOME/zorvalen/, else ~/.local/state/zorvalen/ (ending with '/').
std::string UserStateDir();
// $XDG_DATA_HOME, else ~/.local/share (ending with '/'): where the home
// trash lies.
std::string UserDataHome();
// Creates the directory and its missing parents (mode 0700 for new ones);
// false when it does not exist afterwards.
bool MakeUserDir(const std::string& dir);

}  // namespace zv
