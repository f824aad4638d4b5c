/*
 * Builds pairs of directory trees on disk whose file sizes and times are fixed in the code, so
 * that each run of a scene compares the same data. The four public functions each hand lists of
 * File entries to MakeTree, which makes the side's directory and passes each entry to MakeFile.
 * What they return is a ready argument list, left directory before right. Failures to open, write
 * or extend a file end the process through std::exit, so exit handlers such as the scratch
 * directory's removal still run.
 */
#include "scene_trees.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace zv::shots {

namespace {

struct File {
    std::string name;  // below the side's directory; subdirectories are made
    uint64_t size;
    // Not owned: the text must outlive the entry, which string literals do.
    const char* when;  // local time, "YYYY-MM-DD hh:mm:ss"
    bool readOnly = false;
};

time_t LocalTime(const char* when) {
    std::tm tm{};
    std::sscanf(when, "%d-%d-%d %d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                &tm.tm_min, &tm.tm_sec);
    // struct tm counts years from 1900 and months from 0: "2025-05-05" becomes year 125, month 4.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // Lets mktime work out whether summer time applies on that date; with 0, summer dates would
    // come out shifted in zones that observe it.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// Small files hold text, large ones are sparse: a 5 GiB file costs nothing.
void MakeFile(const std::string& dir, const File& f) {
    // The name must be relative: joining an absolute one would drop dir and write outside the
    // tree.
    const std::filesystem::path path = std::filesystem::path(dir) / f.name;
    std::filesystem::create_directories(path.parent_path());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(2);
    }
    if (f.size <= 4096) {
        const std::string text(f.size, 'x');
        if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            std::exit(2);
    } else if (::ftruncate(fd, static_cast<off_t>(f.size)) != 0) {
        std::exit(2);
    }
    ::close(fd);
    // Set after the data, since writing would stamp the file with the current time.
    const struct timespec times[2] = {{LocalTime(f.when), 0}, {LocalTime(f.when), 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    if (f.readOnly) ::chmod(path.c_str(), 0444);
}

// The directory is made even when the list is empty, which NoTrees relies on. The returned path
// ends in a slash.
std::string MakeTree(const std::string& work, const char* name, const std::vector<File>& files) {
    const std::string dir = work + "/" + name + "/";
    std::filesystem::create_directories(dir);
    for (const File& f : files) MakeFile(dir, f);
    return dir;
}

}  // namespace

// The scenes mark rows by these names, so a file renamed here must be renamed there too, or its
// row silently stays unmarked.
std::vector<std::string> ProjectTrees(const std::string& work) {
    const char* old = "2025-05-05 05:05:04";
    const std::string left = MakeTree(work, "L",
                                      {{"archive.tar", 1048576, old},
                                       {"budget.ods", 48213, "2025-08-08 10:10:10"},
                                       {"docs/guide.html", 22, "2025-12-20 21:14:50"},
                                       {"docs/manual.pdf", 734001, old},
                                       {"notes.txt", 13, old, true},
                                       {"photo-2025.jpg", 2345678, "2025-07-14 19:03:36"},
                                       {"README.md", 31, old},
                                       {"src/main.cpp", 35, "2025-11-03 16:42:18"},
                                       {"src/util.h", 12, "2025-06-01 08:00:00"}});
    const std::string right = MakeTree(work, "R",
                                       {{"archive.tar", 1048576, old},
                                        {"budget.ods", 51877, "2025-08-08 10:10:10"},
                                        {"changelog.md", 10, "2025-12-01 12:00:00"},
                                        {"docs/guide.html", 16, "2025-02-03 07:07:06"},
                                        {"docs/manual.pdf", 734001, old},
                                        {"notes.txt", 13, old},
                                        {"README.md", 31, old},
                                        {"src/main.cpp", 24, "2025-09-30 09:15:02"},
                                        {"src/util.h", 34, "2025-10-12 11:30:44"}});
    return {"-r", left, right};
}

std::vector<std::string> WideTrees(const std::string& work) {
    const char* now = "2026-12-22 08:05:52";
    const char* longName =
        "a-very-long-file-name-that-the-column-shortens-in-the-middle-"
        "instead-of-cutting-them-off-at-the-end.txt";
    const char* deepName =
        "sub-directory-with-a-long-name/and-a-file-whose-name-is-long-too-"
        "instead-of-cutting-them-off-at-the-end.txt";
    // 5368709120 bytes, above the 4294967295 that 32 bits can hold.
    const uint64_t gib5 = 5ull << 30;
    const std::string left = MakeTree(work, "left",
                                      {{longName, 2, now},
                                       {"a.txt", 6, "2024-05-10 14:05:24"},
                                       {"b.txt", 6, now},
                                       {"big-image-1.iso", gib5, now},
                                       {"big-image-2.iso", gib5, now},
                                       {"big-image-3.iso", gib5, now},
                                       {"readme.md", 10, now},
                                       {deepName, 2, now}});
    const std::string right = MakeTree(work, "right",
                                       {{longName, 3, now},
                                        {"a.txt", 11, now},
                                        {"b.txt", 11, now},
                                        {"big-image-1.iso", gib5, now},
                                        {"big-image-2.iso", 6ull << 30, now},
                                        {"big-image-3.iso", gib5, now},
                                        {"readme.md", 19, now}});
    return {"-r", left, right};
}

std::vector<std::string> CopyTrees(const std::string& work) {
    std::vector<File> left, right;
    for (int i = 0; i < 2000; ++i) {
        char name[32];
        // File 1234 becomes "d01/file1234.txt" with 234 bytes; 0 and 1000 are empty.
        std::snprintf(name, sizeof name, "d%02d/file%04d.txt", i / 1000, i);
        const File f{name, static_cast<uint64_t>(i % 1000), "2026-12-22 01:15:48"};
        left.push_back(f);
        // Stopping at 1000 keeps d01 out of the right tree, so copying there has to ask about
        // making the directory, the point where the copy scene holds its worker.
        if (i < 1000) right.push_back(f);
    }
    return {"-r", MakeTree(work, "L2", left), MakeTree(work, "R2", right)};
}

std::vector<std::string> NoTrees(const std::string& work) {
    return {MakeTree(work, "L", {}), MakeTree(work, "R", {})};
}

}  // namespace zv::shots
