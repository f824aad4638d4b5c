#include "remote/side_names.h"

namespace zv {

const char* SideNameFault(std::string_view name) {
    if (name.empty()) return "an empty name";
    if (name.front() == '/') return "an absolute name";
    if (name.find('\0') != std::string_view::npos) return "a NUL in a name";
    std::size_t start = 0;
    for (;;) {
        const auto slash = name.find('/', start);
        const std::string_view part =
            name.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (part.empty()) return "an empty name component";
        if (part == "." || part == "..") return "a '.' or '..' component";
        if (part.size() > kNameComponentMax)
            return "a name component longer than a file system allows";
        if (slash == std::string_view::npos) return nullptr;
        start = slash + 1;
    }
}

}  // namespace zv
