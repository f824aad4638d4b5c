#include "files/snapshot_file.h"

namespace zv {

std::string SnapshotBaseDir(const std::string& sideDir) {
    return sideDir;
}
bool WriteSnapshotHeader(std::FILE*, const std::string&, const std::string&) {
    return true;
}
bool WriteSnapshotLine(std::FILE*, const FileEntry&, bool) {
    return true;
}
bool ReadSnapshot(const std::string&, Side, SideSet&, std::atomic<uint32_t>&,
                  std::atomic<uint64_t>&) {
    return false;
}
bool ReadIncludeList(IncludeSet&) {
    return true;
}
bool WriteCommentsEA(const std::string&, const std::string&) {
    return true;
}
std::string CommentsEAValue(const std::string&) {
    return {};
}

}  // namespace zv
