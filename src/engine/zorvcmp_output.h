#pragma once

// zorvcmp's listing: one line (or JSON object) per shown row, in the
// containers' order, and the totals after them.

#include <cstdio>
#include <string>

#include "engine/container.h"
#include "engine/zorvcmp.h"

namespace zv {

// One output line (without the line end) of a row, as zorvcmp prints it.
std::string CmpRowLine(const ContainerRecord& left, const ContainerRecord& right, bool wide);
// The same appended to `line`.
void AppendRowLine(std::string& line, const ContainerRecord& left, const ContainerRecord& right,
                   bool wide);

// A row as one JSON object (without the line end): category, and left and
// right each null or {name, size, mtime, ea_size, attributes}. A name's
// bytes that are not UTF-8 are written as U+DC80 + (byte - 0x80), the
// escape a file-system encoder undoes.
void AppendJsonRow(std::string& line, const ContainerRecord& left, const ContainerRecord& right);

// Writes every shown row and, when asked for, the totals; sets allAlike.
// Returns kCmpAllAlike when everything was written, kCmpBrokenPipe when the
// reader went away (nothing said), else kCmpTrouble after a message.
int WriteListing(const CmpRun& run, std::FILE* out, std::FILE* err, bool& allAlike);

}  // namespace zv
