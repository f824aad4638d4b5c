#pragma once

// A row of a table of cases printed as its name and its fields, so that a
// failing parameterised test says which row it was and what the row held,
// not the bytes of the struct. Each case struct gets a PrintTo beside it:
//
//   void PrintTo(const CopyCase& c, std::ostream* os) {
//       test::PrintCase(os, c.name, "code", c.code, "done", c.done);
//   }

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace zv::test {

namespace case_print {

template <class T>
struct IsFunction : std::false_type {};
template <class R, class... A>
struct IsFunction<std::function<R(A...)>> : std::true_type {};

// Enumerators as their numbers (scoped ones too); code as whether there is
// any; everything else as GoogleTest prints it.
template <class T>
std::string Shown(const T& value) {
    if constexpr (std::is_enum_v<T>) {
        return std::to_string(static_cast<long long>(value));
    } else if constexpr (IsFunction<T>::value) {
        return value ? "(code)" : "(none)";
    } else {
        return ::testing::PrintToString(value);
    }
}

inline void Fields(std::ostream*) {}

template <class T, class... Rest>
void Fields(std::ostream* os, const char* label, const T& value, const Rest&... rest) {
    *os << ", " << label << " " << Shown(value);
    Fields(os, rest...);
}

}  // namespace case_print

// The name, then each label with its value: "Cancel {answer 4, done false}".
template <class... LabelsAndValues>
void PrintCase(std::ostream* os, std::string_view name, const LabelsAndValues&... fields) {
    static_assert(sizeof...(fields) % 2 == 0, "a label for every value");
    std::ostringstream rest;
    case_print::Fields(&rest, fields...);
    std::string text = rest.str();
    *os << (name.empty() ? "(unnamed)" : name) << " {" << (text.empty() ? "" : text.substr(2))
        << "}";
}

}  // namespace zv::test
