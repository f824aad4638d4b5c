#pragma once

// zorvcmp's JSON Lines: one object per row, valid for strict parsers.

#include <string>
#include <string_view>

#include "model/container.h"

namespace zv {

// A row as one JSON object (without the line end): category, and left and
// right each null or {name, size, mtime, ea_size, attributes}. A name that
// is not valid UTF-8 has U+FFFD in place of each byte that is not part of
// it, and its exact bytes follow in base64 as left_bytes or right_bytes.
void AppendJsonRow(std::string& line, const ContainerRecord& left, const ContainerRecord& right);

// `s` as a JSON string; false when a byte that is not part of valid UTF-8
// had to be written as U+FFFD.
bool AppendJsonString(std::string& out, std::string_view s);

// RFC 4648 base64, with padding.
std::string Base64(std::string_view bytes);

// The last-write time of a side's entry as ISO 8601 local time with the
// offset from UTC in force at that instant, to the second.
std::string JsonTime(const FileEntry& e, Side side);

}  // namespace zv
