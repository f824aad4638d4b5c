// Placeholder bodies so that callers link while the services are written.
#include "core/platform/files.h"

namespace zv::fs {

namespace {
// With errno 0, ErrorMessage falls through to its default and gives "Error 31" instead of a
// strerror text.
Status Pending() {
    return Status{ERROR_GEN_FAILURE, 0};
}
}  // namespace

DirReader::~DirReader() {
    Close();
}
Status DirReader::Open(const std::string&, uint32_t) {
    // Neither dir_ nor fd_ is set, so Handle() stays null after this failure.
    return Pending();
}
Status DirReader::Next(std::vector<FoundEntry>&, std::size_t) {
    // Reports the end at once, so a loop that runs until ERROR_NO_MORE_FILES stops on its first
    // call.
    return Status{ERROR_NO_MORE_FILES, 0};
}
void DirReader::Close() {}
Status QueryPathInfo(const std::string&, PathInfo&) {
    // The PathInfo is left untouched; its fields mean nothing unless the status is ok.
    return Pending();
}
Status SetAttributes(const std::string&, uint32_t) {
    return Pending();
}
uint32_t AttributesOf(unsigned, const std::string&) {
    return 0;
}
Status ReadXattr(const std::string&, const std::string&, std::string&) {
    return Pending();
}
Status WriteXattr(const std::string&, const std::string&, const std::string&) {
    return Pending();
}
uint32_t EaListSize(const std::string&) {
    // 0 is the figure for a file system without xattrs; an entry that merely has none would give
    // 4.
    return 0;
}
Status CopyFile(const std::string&, const std::string&) {
    return Pending();
}
Status MoveFile(const std::string&, const std::string&) {
    return Pending();
}
Status DeleteFile(const std::string&) {
    return Pending();
}
Status CreateDir(const std::string&) {
    return Pending();
}
Status CreateExclusive(const std::string&) {
    return Pending();
}
Status OpenExisting(const std::string&) {
    return Pending();
}
bool Exists(const std::string&) {
    return false;
}
bool IsDirectory(const std::string&) {
    return false;
}
uint64_t FreeSpace(const std::string&) {
    // The same answer as for a file system that cannot be queried.
    return 0;
}
std::string CurrentDir() {
    return "/";
}
Status ChangeDir(const std::string&) {
    return Pending();
}
std::vector<std::string> MountPoints() {
    return {"/"};
}
std::string MountPointOf(const std::string&) {
    // Agrees with MountPoints: "/" is a prefix of every absolute path.
    return "/";
}

}  // namespace zv::fs
