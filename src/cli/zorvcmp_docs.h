#pragma once

// What is written about zorvcmp's options comes from the one option table
// (CmpOptions): the --help text, the OPTIONS section of the manual page and
// the bash completion. The build makes the page and the completion with
// zorvcmp_docs, so an option added to the table is in all three.

#include <string>
#include <string_view>

namespace zv {

// `text` broken into lines of at most `width` columns at blanks; every line
// but the first starts with `indent` blanks (the first with none). A word
// longer than a line stands on a line of its own.
std::string Wrapped(std::string_view text, std::size_t width, std::size_t indent);

// The --help text, in lines of at most 80 columns.
std::string CmpHelpText();
// The usage line (wrapped as above).
std::string CmpUsageText();

// The manual page: `page` with its line "@OPTIONS@" replaced by one .TP
// entry per option and "@VERSION@" by the program's version.
std::string CmpManualPage(std::string_view page);

// The bash completion script for zorvcmp.
std::string CmpBashCompletion();

}  // namespace zv
