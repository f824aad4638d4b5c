#pragma once

// How zorvcmp writes a name into its listing and its messages: byte for
// byte but for the characters that would break a line into wrong fields,
// and, for a terminal, with every control character shown as an escape, so
// that a file name can never retitle, clear or reprogram the terminal.

#include <cstddef>
#include <string>
#include <string_view>

namespace zv {

// Length of the well-formed UTF-8 sequence at s[i], 0 when there is none
// (overlong forms, surrogates and code points past U+10FFFF included).
std::size_t Utf8Length(std::string_view s, std::size_t i);

// Tab, line feed, carriage return and backslash as \t, \n, \r and \\;
// every other byte as it is. For a listing read by a program.
void AppendFieldName(std::string& out, std::string_view name);

// Whether AppendFieldName would change the name.
bool NeedsFieldEscapes(std::string_view name);

// For a reader at a terminal, in the manner of `ls -b`: the escapes of
// AppendFieldName, the other control characters (C0, DEL and the C1 range)
// as \a, \b, \f, \v or three octal digits (ESC is \033), and bytes that
// are not part of valid UTF-8 in octal too. Printable characters, UTF-8
// included, stay as they are.
void AppendTerminalName(std::string& out, std::string_view name);
std::string TerminalName(std::string_view name);

}  // namespace zv
