#pragma once

// The one test every name below a remote side passes before it is used:
// what a remote machine sends back and what is sent to it alike.

#include <cstddef>
#include <string_view>

namespace zv {

// The longest name component a file system takes.
inline constexpr std::size_t kNameComponentMax = 255;

// Why `name` is no plain name below a side, or nullptr when it is one: not
// empty, not absolute, no NUL, and no empty, "." or ".." component or one
// longer than kNameComponentMax.
const char* SideNameFault(std::string_view name);

}  // namespace zv
