#pragma once

// The file-name mask language of the include and exclude filters: a
// comma-separated list of masks, '*' and '?' as wildcards, letters compared
// without case.

#include <string>
#include <string_view>
#include <vector>

namespace zv {

// Takes the next mask off the front of `list`: blanks and commas before it
// are skipped, the mask runs to the next comma (consumed) or the end. False
// when no mask is left.
bool NextMask(std::string_view& list, std::string& mask);

// True when any mask of the comma-separated list matches the bare name; an
// empty list matches nothing.
bool MatchesMaskList(std::string_view name, std::string_view list);

// One mask against a bare name: '*' and '?' are wildcards, letters compare
// without case. A single pass that never backtracks: a star stops at the
// first occurrence of the character after it.
bool MatchMask(std::string_view name, std::string_view mask);

// The masks of a list, split up front for a caller that matches many names.
std::vector<std::string> SplitMasks(std::string_view list);
// The masks of a list that end in '/', without it: in an exclude list they
// leave out directories by name, at any depth, and what lies below them.
// Other masks match files only, and no mask of an include list matches a
// directory.
std::vector<std::string> DirectoryMasks(std::string_view list);
// MatchesMaskList over masks split beforehand.
bool AnyMaskMatches(std::string_view name, const std::vector<std::string>& masks);
// Whether a mask matches every name ("*" and "*.*", the usual include
// filters), so that a caller may skip matching names one by one.
bool MatchesEveryName(std::string_view mask);

}  // namespace zv
