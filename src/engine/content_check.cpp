#include "engine/content_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/app_state.h"
#include "core/format.h"
#include "core/platform/beneath.h"
#include "core/report.h"
#include "core/worker.h"

namespace zv {

namespace {

constexpr const char* kModule = "cnrfuncs";

using fs::detail::Fd;

// Reports beyond this many in one pass are summed up in one more.
constexpr std::size_t kReportedFailures = 10;

constexpr std::size_t kBlock = 1 << 18;  // bytes read from each file at a time
constexpr std::size_t kChunk = 32;       // neighbouring pairs a thread takes at once

// The directory of the last file a thread reached on one side: pairs come
// in name order, so most files share the directory of the one before.
struct SideCursor {
    std::string dir;
    Fd fd;
};

struct Opened {
    enum Kind { File, Link, Failed } kind = Failed;
    Fd fd;
    std::string target;  // of a link
};

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "no regular file";
}

class Reader {
public:
    Reader(const ContentCheckSetup& setup, const Event& cancel)
        : setup_(setup), cancel_(cancel), a_(kBlock), b_(kBlock) {}

    ContentResult Compare(const ContentPair& p, std::vector<ContentFailure>& failures) {
        Opened l = Open(Side::Left, *p.left, failures);
        Opened r = Open(Side::Right, *p.right, failures);
        if (l.kind == Opened::Failed || r.kind == Opened::Failed) return ContentResult::Unreadable;
        if (l.kind != r.kind) return ContentResult::Differs;
        if (l.kind == Opened::Link)
            return l.target == r.target ? ContentResult::Same : ContentResult::Differs;
        return CompareBytes(l.fd.get(), *p.left, r.fd.get(), *p.right, failures);
    }

private:
    void Fail(std::vector<ContentFailure>& failures, const FileEntry& e, fs::Status st,
              const char* kind = "") {
        failures.push_back({e.Name.str(), st, kind});
    }

    // The directory holding rel beneath the side's base, reused while the
    // files stay in one directory.
    fs::Status Parent(Side side, std::string_view rel, std::string& name, int& dirFd) {
        const std::size_t slash = rel.rfind('/');
        std::string_view dir = slash == std::string_view::npos ? "" : rel.substr(0, slash);
        name.assign(slash == std::string_view::npos ? rel : rel.substr(slash + 1));
        SideCursor& c = cursors_[side];
        if (!c.fd.valid() || c.dir != dir) {
            c.fd.Reset();
            c.dir.assign(dir);
            fs::Status st = fs::detail::OpenDirBeneath(setup_.bases[side], c.dir, c.fd);
            if (!st) return st;
        }
        dirFd = c.fd.get();
        return fs::Status{};
    }

    Opened Open(Side side, const FileEntry& e, std::vector<ContentFailure>& failures) {
        Opened out;
        const std::string& base = setup_.bases[side];
        const std::string fullName = e.Name.str();
        std::string_view full = fullName;
        if (full.size() <= base.size() || full.substr(0, base.size()) != base) {
            Fail(failures, e, fs::Status{fs::ERROR_PATH_NOT_FOUND, ENOENT});
            return out;
        }
        std::string name;
        int dir = -1;
        if (fs::Status st = Parent(side, full.substr(base.size()), name, dir); !st) {
            Fail(failures, e, st);
            return out;
        }
        struct stat st {};
        if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            Fail(failures, e, fs::FromErrno(errno));
            return out;
        }
        if (S_ISLNK(st.st_mode)) {
            std::vector<char> buf(static_cast<std::size_t>(st.st_size) + 2);
            ssize_t n = readlinkat(dir, name.c_str(), buf.data(), buf.size());
            if (n < 0) {
                Fail(failures, e, fs::FromErrno(errno));
                return out;
            }
            out.target.assign(buf.data(), static_cast<std::size_t>(n));
            out.kind = Opened::Link;
            return out;
        }
        // A FIFO would block the read for ever and a device must not be
        // read at all: neither is opened.
        if (!S_ISREG(st.st_mode)) {
            Fail(failures, e, fs::Status{}, KindOf(st.st_mode));
            return out;
        }
        // Non-blocking and without following, so that whatever was put in
        // the file's place since cannot hang or redirect the open; the
        // opened descriptor's own type decides.
        out.fd = Fd(
            openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (!out.fd.valid()) {
            Fail(failures, e, fs::FromErrno(errno));
            return out;
        }
        if (fstat(out.fd.get(), &st) != 0) {
            Fail(failures, e, fs::FromErrno(errno));
            return out;
        }
        if (!S_ISREG(st.st_mode)) {
            Fail(failures, e, fs::Status{}, KindOf(st.st_mode));
            return out;
        }
        if (static_cast<std::size_t>(st.st_size) > kBlock)
            posix_fadvise(out.fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        out.kind = Opened::File;
        return out;
    }

    // Reads until the block is full or the file ends; -1 with errno on failure.
    static ssize_t ReadBlock(int fd, char* buf) {
        std::size_t got = 0;
        while (got < kBlock) {
            ssize_t n = read(fd, buf + got, kBlock - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return -1;
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        return static_cast<ssize_t>(got);
    }

    ContentResult CompareBytes(int l, const FileEntry& le, int r, const FileEntry& re,
                               std::vector<ContentFailure>& failures) {
        for (;;) {
            if (cancel_.IsPosted()) return ContentResult::Unchecked;
            ssize_t nl = ReadBlock(l, a_.data());
            if (nl < 0) {
                Fail(failures, le, fs::FromErrno(errno));
                return ContentResult::Unreadable;
            }
            ssize_t nr = ReadBlock(r, b_.data());
            if (nr < 0) {
                Fail(failures, re, fs::FromErrno(errno));
                return ContentResult::Unreadable;
            }
            // One ending first has changed since it was listed: not alike.
            if (nl != nr || std::memcmp(a_.data(), b_.data(), static_cast<std::size_t>(nl)) != 0)
                return ContentResult::Differs;
            if (nl < static_cast<ssize_t>(kBlock)) return ContentResult::Same;
        }
    }

    const ContentCheckSetup& setup_;
    const Event& cancel_;
    std::vector<char> a_;
    std::vector<char> b_;
    PerSide<SideCursor> cursors_;
};

// What the threads share.
struct Work {
    std::span<const ContentPair> pairs;
    std::vector<ContentResult> results;
    std::atomic<std::size_t> nextChunk{0};
    std::atomic<std::size_t> done{0};
    std::atomic<std::size_t> running{0};
    std::mutex mutex;
    std::condition_variable ended;
    std::vector<std::pair<std::size_t, ContentFailure>> failures;  // with the pair's index
};

void ReadPairs(Work& w, const ContentCheckSetup& setup, const Event& cancel) {
    Reader reader(setup, cancel);
    std::vector<ContentFailure> mine;
    std::vector<std::pair<std::size_t, ContentFailure>> found;
    const std::size_t total = w.pairs.size();
    while (!cancel.IsPosted()) {
        const std::size_t begin = w.nextChunk.fetch_add(1) * kChunk;
        if (begin >= total) break;
        const std::size_t end = std::min(total, begin + kChunk);
        for (std::size_t i = begin; i < end && !cancel.IsPosted(); ++i) {
            w.results[i] = reader.Compare(w.pairs[i], mine);
            for (ContentFailure& f : mine) found.emplace_back(i, std::move(f));
            mine.clear();
            w.done.fetch_add(1, std::memory_order_relaxed);
        }
    }
    std::lock_guard lock(w.mutex);
    for (auto& f : found) w.failures.push_back(std::move(f));
    if (--w.running == 0) w.ended.notify_all();
}

}  // namespace

ContentOutcome CompareContents(std::span<const ContentPair> pairs, const ContentCheckSetup& setup,
                               const Event& cancel) {
    Work w;
    w.pairs = pairs;
    w.results.assign(pairs.size(), ContentResult::Unchecked);
    if (pairs.empty()) return ContentOutcome{};
    const std::size_t chunks = (pairs.size() + kChunk - 1) / kChunk;
    const std::size_t wanted =
        std::clamp<std::size_t>(setup.threads, 1, std::max<std::size_t>(chunks, 1));
    std::vector<std::thread> threads;
    w.running = wanted;
    for (std::size_t n = 0; n < wanted; ++n) {
        try {
            threads.emplace_back(ReadPairs, std::ref(w), std::cref(setup), std::cref(cancel));
        } catch (const std::system_error&) {
            break;  // fewer threads, or the calling thread alone, do the work
        }
    }
    w.running -= wanted - threads.size();
    if (threads.empty()) {
        w.running = 1;
        ReadPairs(w, setup, cancel);
    } else {
        std::unique_lock lock(w.mutex);
        while (w.running != 0) {
            lock.unlock();
            if (setup.progress) setup.progress(w.done.load(), pairs.size());
            lock.lock();
            w.ended.wait_for(lock, std::chrono::milliseconds(100), [&] { return w.running == 0; });
        }
    }
    for (std::thread& t : threads) t.join();
    if (setup.progress) setup.progress(w.done.load(), pairs.size());

    std::stable_sort(w.failures.begin(), w.failures.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    ContentOutcome out;
    out.results = std::move(w.results);
    for (auto& f : w.failures) out.failures.push_back(std::move(f.second));
    return out;
}

std::string ContentFailureText(const ContentFailure& f) {
    std::string why =
        f.kind.empty() ? fs::ErrorMessage(f.status.rc, f.status.hostErrno) : "it is " + f.kind;
    return "Cannot compare the contents of " + f.path + ": " + why;
}

bool ContentCheckApplies() {
    const AppState& a = App();
    return a.CompareContents != 0 && !a.SingleDirMode && a.S(Side::Left).SnapshotFile.empty() &&
           a.S(Side::Right).SnapshotFile.empty();
}

std::vector<Category> ClassifyByContents(std::span<const ContentPair> rows,
                                         const PerSide<std::string>& bases, const Event& cancel,
                                         std::size_t& decided) {
    const bool archived = App().IndicateArchived != 0;
    std::vector<Category> categories;
    categories.reserve(rows.size());
    std::vector<ContentPair> alike;
    std::vector<std::size_t> at;  // the row of each alike pair
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ContentPair& r = rows[i];
        Category c = r.left && r.right ? ClassifyPair(*r.left, *r.right, archived) : CAT_UNIQUE;
        categories.push_back(c);
        if (c == CAT_ALIKE) {
            alike.push_back(r);
            at.push_back(i);
        }
    }
    ContentCheckSetup setup;
    setup.bases = bases;
    setup.threads = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
    setup.progress = [](std::size_t done, std::size_t total) {
        SetProgressText("Comparing contents (" + FormatThousands(done) + " of " +
                        FormatThousands(total) + ")");
    };
    ContentOutcome outcome = CompareContents(alike, setup, cancel);
    decided = rows.size();
    for (std::size_t k = 0; k < alike.size(); ++k) {
        switch (outcome.results[k]) {
            case ContentResult::Same:
                break;
            case ContentResult::Differs:
            case ContentResult::Unreadable:
                categories[at[k]] = CAT_CONTENT;
                break;
            case ContentResult::Unchecked:
                decided = std::min(decided, at[k]);
                break;
        }
    }
    const std::size_t failed = outcome.failures.size();
    for (std::size_t k = 0; k < std::min(failed, kReportedFailures); ++k) {
        const ContentFailure& f = outcome.failures[k];
        ZV_REPORT(REPORT_WARNING, f.status.rc, ContentFailureText(f));
    }
    if (failed > kReportedFailures) {
        ZV_REPORT(REPORT_WARNING, 0,
                  std::to_string(failed - kReportedFailures) +
                      " more files could not be read to compare their contents");
    }
    return categories;
}

}  // namespace zv
