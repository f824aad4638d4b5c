#pragma once

// Trees deeper than a path argument may reach (PATH_MAX), made, read and
// removed relative to directory descriptors, as no path-based call can.

#include <optional>
#include <string>

namespace zv::test {

// A chain of directories below `top` (which must exist), each named by
// `nameLength` times `letter`, until the chain's own part of the path is at
// least `bytes` long. Returns that part, ending with '/'.
std::string MakeDeepChain(const std::string& top, std::size_t bytes, std::size_t nameLength = 200,
                          char letter = 'd');

// The file at `rel` below `top`, whose directories exist: written (created
// or replaced), read (nullopt when it cannot be), and whether it exists.
bool WriteDeep(const std::string& top, const std::string& rel, const std::string& content);
std::optional<std::string> ReadDeep(const std::string& top, const std::string& rel);
bool ExistsDeep(const std::string& top, const std::string& rel);

// Removes the entry `name` of the directory `parent` (AT_FDCWD with an
// absolute name for a whole tree), with everything below it however deep.
// False when something could not be removed.
bool RemoveTreeAt(int parent, const std::string& name);

}  // namespace zv::test
