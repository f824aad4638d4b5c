#include "core/recent_dirs.h"

#include <algorithm>

#include "core/app_state.h"
#include "core/profile.h"
#include "core/remote_name.h"
#include "core/report.h"
#include "core/settings.h"

namespace zv {

namespace {
const char* Key(Side side) {
    return side == Side::Left ? "LeftRecentDirs" : "RightRecentDirs";
}

// A full local path, or a side on another machine as it was named; one line.
bool Rememberable(const std::string& dir) {
    if (dir.find('\n') != std::string::npos || dir.find('\0') != std::string::npos) return false;
    return (!dir.empty() && dir[0] == '/') || ParseRemoteName(dir).has_value();
}
}  // namespace

std::vector<std::string> RecentDirs(Side side) {
    std::vector<std::string> dirs;
    Profile* profile = Hini();
    if (!profile) return dirs;
    const std::optional<std::string> bytes = profile->Query(Key(side));
    if (!bytes) return dirs;
    const std::string text = RecordText(*bytes);
    std::size_t start = 0;
    while (start < text.size() && dirs.size() < kRecentDirs) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string dir = text.substr(start, end - start);
        // A hand-edited line that names no directory of ours is passed over.
        if (Rememberable(dir) && std::find(dirs.begin(), dirs.end(), dir) == dirs.end())
            dirs.push_back(std::move(dir));
        start = end + 1;
    }
    return dirs;
}

void RememberRecentDir(Side side, const std::string& dir) {
    if (App().NoDirsInProfile || !Rememberable(dir)) return;
    std::vector<std::string> dirs = RecentDirs(side);
    std::erase(dirs, dir);
    dirs.insert(dirs.begin(), dir);
    if (dirs.size() > kRecentDirs) dirs.resize(kRecentDirs);
    std::string text;
    for (const std::string& d : dirs) {
        if (!text.empty()) text += '\n';
        text += d;
    }
    text.push_back('\0');
    // As text, so that the list reads (and can be mended) in the file.
    if (Profile* profile = Hini())
        profile->Write(ProfileRecord{Key(side), text, RecordForm::String});
    SuppressHardErrors();
}

}  // namespace zv
