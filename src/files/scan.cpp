#include "files/scan.h"

namespace zv {

namespace {
constexpr const char* kModule = "zorvdisk";
}

bool ScanDirectory(const std::string&, uint32_t, bool, SideSet&, std::atomic<uint32_t>&,
                   std::atomic<uint64_t>&) {
    (void)kModule;
    return true;
}
bool AddFoundEntries(const std::string&, const std::vector<fs::FoundEntry>&, uint32_t, bool,
                     SideSet&, std::atomic<uint32_t>&, std::atomic<uint64_t>&) {
    return true;
}
FileEntry EntryFromFound(const std::string&, const fs::FoundEntry&) {
    return {};
}
bool NextMask(std::string_view&, std::string&) {
    return false;
}
bool MatchesMaskList(std::string_view, std::string_view) {
    return false;
}
bool MatchMask(std::string_view, std::string_view) {
    return false;
}
void SetScanThreads(unsigned) {}
unsigned ScanThreads() {
    return 1;
}

}  // namespace zv
