#pragma once

#include <array>
#include <cstddef>

namespace zv {

// The two halves of every comparison. Code that would differ only in
// "left"/"right" is written once over a Side.
enum class Side : int { Left = 0, Right = 1 };

inline constexpr std::array<Side, 2> kSides{Side::Left, Side::Right};

constexpr Side Other(Side s) {
    return s == Side::Left ? Side::Right : Side::Left;
}
constexpr std::size_t Index(Side s) {
    return static_cast<std::size_t>(s);
}
constexpr const char* SideName(Side s) {
    return s == Side::Left ? "Left" : "Right";
}

// A pair of values, one per side, indexed by Side.
template <typename T>
struct PerSide {
    std::array<T, 2> v{};
    T& operator[](Side s) { return v[Index(s)]; }
    const T& operator[](Side s) const { return v[Index(s)]; }
};

}  // namespace zv
