#include "engine/content_check.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/format.h"
#include "core/platform/beneath.h"
#include "core/remote_name.h"
#include "core/report.h"
#include "core/worker.h"

namespace zv {

namespace {

constexpr const char* kModule = "cnrfuncs";

using fs::detail::Fd;

// Reports beyond this many in one pass are summed up in one more.
constexpr std::size_t kReportedFailures = 10;

// 262144 bytes; each Reader holds two such buffers, one per side.
constexpr std::size_t kBlock = 1 << 18;  // bytes read from each file at a time
// Taking neighbours together lets a thread go on using the directories its cursors hold open.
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
    struct stat st {};   // of the opened file
};

// Whether the file behind fd is no longer the one opened as `was`.
bool ChangedSince(int fd, const struct stat& was) {
    struct stat now {};
    if (fstat(fd, &now) != 0) return true;
    return now.st_size != was.st_size || now.st_mtim.tv_sec != was.st_mtim.tv_sec ||
           now.st_mtim.tv_nsec != was.st_mtim.tv_nsec || now.st_ctim.tv_sec != was.st_ctim.tv_sec ||
           now.st_ctim.tv_nsec != was.st_ctim.tv_nsec;
}

// Called only for modes already known not to be a regular file. The words must fit after "it is"
// in ContentFailureText.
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
        ContentResult result = CompareBytes(l.fd.get(), *p.left, r.fd.get(), *p.right, failures);
        if (result != ContentResult::Same && result != ContentResult::Differs) return result;
        // Bytes read from a file that was being written tell nothing.
        bool changed = false;
        for (auto [o, e] : {std::pair{&l, p.left}, std::pair{&r, p.right}}) {
            if (static_cast<uint64_t>(o->st.st_size) == e->Size &&
                !ChangedSince(o->fd.get(), o->st))
                continue;
            failures.push_back({e->Name.str(), fs::Status{}, "", true});
            changed = true;
        }
        return changed ? ContentResult::Unreadable : result;
    }

    // The file's XXH3-128 digest; none when it could not be read whole as
    // listed, or is no regular file.
    // keep, when given, receives the bytes read.
    std::optional<ContentDigest> Hash(const ContentFile& f, std::vector<ContentFailure>& failures,
                                      std::string* keep) {
        Opened o = OpenRegular(f.side, *f.entry, failures);
        if (o.kind != Opened::File) return std::nullopt;
        XXH3_state_t* state = XXH3_createState();
        if (!state) return std::nullopt;
        XXH3_128bits_reset(state);
        std::optional<ContentDigest> out;
        // Read up to the size the file had when it was opened: what it
        // gained since shows in its state below.
        auto left = static_cast<std::size_t>(o.st.st_size);
        for (;;) {
            if (cancel_.IsPosted()) break;
            ssize_t n = ReadBlock(o.fd.get(), a_.data(), std::min(left, kBlock));
            if (n < 0) {
                Fail(failures, *f.entry, fs::FromErrno(errno));
                break;
            }
            XXH3_128bits_update(state, a_.data(), static_cast<std::size_t>(n));
            if (keep) keep->append(a_.data(), static_cast<std::size_t>(n));
            left -= std::min(left, static_cast<std::size_t>(n));
            if (n == 0 || left == 0) {
                const XXH128_hash_t h = XXH3_128bits_digest(state);
                out = ContentDigest{h.low64, h.high64};
                break;
            }
        }
        XXH3_freeState(state);
        // A file written to meanwhile has no digest to go by.
        if (out && (static_cast<uint64_t>(o.st.st_size) != f.entry->Size ||
                    ChangedSince(o.fd.get(), o.st))) {
            failures.push_back({f.entry->Name.str(), fs::Status{}, "", true});
            out.reset();
        }
        if (!out && keep) keep->clear();
        return out;
    }

private:
    void Fail(std::vector<ContentFailure>& failures, const FileEntry& e, fs::Status st,
              const char* kind = "") {
        failures.push_back({e.Name.str(), st, kind});
    }

    // The directory holding rel beneath the side's base, reused while the
    // files stay in one directory.
    fs::Status Parent(Side side, std::string_view rel, std::string& name, int& dirFd) {
        // For "a/b/c.txt" the directory is "a/b" and the name "c.txt"; without a slash the
        // directory is empty and the file lies in the base itself.
        const std::size_t slash = rel.rfind('/');
        std::string_view dir = slash == std::string_view::npos ? "" : rel.substr(0, slash);
        name.assign(slash == std::string_view::npos ? rel : rel.substr(slash + 1));
        SideCursor& c = cursors_[side];
        // The name is stored before the open is tried, so a matching name alone does not prove
        // that the directory was opened; the descriptor must be valid too.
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
        if (fstat(out.fd.get(), &out.st) != 0) {
            Fail(failures, e, fs::FromErrno(errno));
            return out;
        }
        if (!S_ISREG(out.st.st_mode)) {
            Fail(failures, e, fs::Status{}, KindOf(out.st.st_mode));
            return out;
        }
        if (static_cast<std::size_t>(out.st.st_size) > kBlock)
            posix_fadvise(out.fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        out.kind = Opened::File;
        return out;
    }

    // A regular file beneath the side's base, opened without a look first:
    // a link, or anything but a regular file, is no file to hash and is
    // not reported.
    Opened OpenRegular(Side side, const FileEntry& e, std::vector<ContentFailure>& failures) {
        Opened out;
        const std::string& base = setup_.bases[side];
        const std::string full = e.Name.str();
        if (full.size() <= base.size() || full.substr(0, base.size()) != base) return out;
        const std::string rel(full.substr(base.size()));
        // One lookup beneath the side's directory, no link followed on the
        // way: the kernel's own, where it has it, else by the folder.
        int fd = OpenBeneath(side, rel);
        if (fd < 0 && (errno == ENOSYS || errno == ENAMETOOLONG || errno == E2BIG ||
                       errno == EAGAIN || errno == EXDEV)) {
            std::string name;
            int dir = -1;
            if (fs::Status st = Parent(side, rel, name, dir); !st) {
                Fail(failures, e, st);
                return out;
            }
            fd = openat(dir, name.c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        }
        out.fd = Fd(fd);
        if (!out.fd.valid()) {
            Fail(
                failures, e,
                errno == ELOOP ? fs::Status{fs::ERROR_ACCESS_DENIED, ELOOP} : fs::FromErrno(errno));
            return out;
        }
        if (fstat(out.fd.get(), &out.st) != 0) {
            Fail(failures, e, fs::FromErrno(errno));
            return out;
        }
        if (S_ISREG(out.st.st_mode)) out.kind = Opened::File;
        return out;
    }

    // rel opened beneath the side's base by openat2; -1 with errno (ENOSYS
    // where the kernel has no openat2).
    int OpenBeneath(Side side, const std::string& rel) {
        if (noOpenat2_) {
            errno = ENOSYS;
            return -1;
        }
        Fd& base = bases_[side];
        if (!base.valid()) {
            base = Fd(open(setup_.bases[side].c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (!base.valid()) {
                errno = EXDEV;  // let the walk by folders report it
                return -1;
            }
        }
        struct open_how how {};
        how.flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        long fd = syscall(SYS_openat2, base.get(), rel.c_str(), &how, sizeof how);
        if (fd < 0 && errno == ENOSYS) noOpenat2_ = true;
        return static_cast<int>(fd);
    }

    // Reads until `want` bytes are in or the file ends; -1 with errno on failure.
    static ssize_t ReadBlock(int fd, char* buf, std::size_t want = kBlock) {
        std::size_t got = 0;
        while (got < want) {
            ssize_t n = read(fd, buf + got, want - got);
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
            // Looked at before each block, so a large file does not hold up a cancel; the pair
            // stays Unchecked instead of getting a half-proved result.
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
            // Equal and short blocks mean that both files have ended. Files of exactly 262144
            // bytes fill the first block and need another round, which reads 0 bytes from each and
            // ends here.
            if (nl < static_cast<ssize_t>(kBlock)) return ContentResult::Same;
        }
    }

    const ContentCheckSetup& setup_;
    const Event& cancel_;
    std::vector<char> a_;
    std::vector<char> b_;
    PerSide<SideCursor> cursors_;
    PerSide<Fd> bases_;  // each side's base, for openat2
    bool noOpenat2_ = false;
};

// What the threads share: `job(reader, i, failures)` does item i.
struct Work {
    std::size_t total = 0;
    std::function<void(Reader&, std::size_t, std::vector<ContentFailure>&)> job;
    std::atomic<std::size_t> nextChunk{0};
    std::atomic<std::size_t> done{0};
    std::atomic<std::size_t> running{0};
    std::mutex mutex;
    std::condition_variable ended;
    std::vector<std::pair<std::size_t, ContentFailure>> failures;  // with the item's index
};

void DoItems(Work& w, const ContentCheckSetup& setup, const Event& cancel) {
    Reader reader(setup, cancel);
    std::vector<ContentFailure> mine;
    std::vector<std::pair<std::size_t, ContentFailure>> found;
    while (!cancel.IsPosted()) {
        const std::size_t begin = w.nextChunk.fetch_add(1) * kChunk;
        if (begin >= w.total) break;
        const std::size_t end = std::min(w.total, begin + kChunk);
        for (std::size_t i = begin; i < end && !cancel.IsPosted(); ++i) {
            w.job(reader, i, mine);
            for (ContentFailure& f : mine) found.emplace_back(i, std::move(f));
            mine.clear();
            w.done.fetch_add(1, std::memory_order_relaxed);
        }
    }
    std::lock_guard lock(w.mutex);
    for (auto& f : found) w.failures.push_back(std::move(f));
    if (--w.running == 0) w.ended.notify_all();
}

// Does every item on the setup's threads (or this one alone when none can
// be started); the failures in the items' order.
std::vector<ContentFailure> Share(Work& w, const ContentCheckSetup& setup, const Event& cancel) {
    if (w.total == 0) return {};
    const std::size_t chunks = (w.total + kChunk - 1) / kChunk;
    const std::size_t wanted =
        std::clamp<std::size_t>(setup.threads, 1, std::max<std::size_t>(chunks, 1));
    std::vector<std::thread> threads;
    w.running = wanted;
    for (std::size_t n = 0; n < wanted; ++n) {
        try {
            threads.emplace_back(DoItems, std::ref(w), std::cref(setup), std::cref(cancel));
        } catch (const std::system_error&) {
            break;  // fewer threads, or the calling thread alone, do the work
        }
    }
    w.running -= wanted - threads.size();
    if (threads.empty()) {
        w.running = 1;
        DoItems(w, setup, cancel);
    } else {
        std::unique_lock lock(w.mutex);
        while (w.running != 0) {
            lock.unlock();
            if (setup.progress) setup.progress(w.done.load(), w.total);
            lock.lock();
            w.ended.wait_for(lock, std::chrono::milliseconds(100), [&] { return w.running == 0; });
        }
    }
    for (std::thread& t : threads) t.join();
    if (setup.progress) setup.progress(w.done.load(), w.total);

    std::stable_sort(w.failures.begin(), w.failures.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<ContentFailure> out;
    for (auto& f : w.failures) out.push_back(std::move(f.second));
    return out;
}

}  // namespace

ContentOutcome CompareContents(std::span<const ContentPair> pairs, const ContentCheckSetup& setup,
                               const Event& cancel) {
    ContentOutcome out;
    out.results.assign(pairs.size(), ContentResult::Unchecked);
    Work w;
    w.total = pairs.size();
    w.job = [&](Reader& reader, std::size_t i, std::vector<ContentFailure>& failures) {
        out.results[i] = reader.Compare(pairs[i], failures);
    };
    out.failures = Share(w, setup, cancel);
    return out;
}

HashOutcome HashContents(std::span<const ContentFile> files, const ContentCheckSetup& setup,
                         const Event& cancel, uint64_t keepUpTo) {
    HashOutcome out;
    out.digests.resize(files.size());
    out.kept.resize(files.size());
    Work w;
    w.total = files.size();
    w.job = [&](Reader& reader, std::size_t i, std::vector<ContentFailure>& failures) {
        std::string* keep = files[i].entry->Size <= keepUpTo ? &out.kept[i] : nullptr;
        out.digests[i] = reader.Hash(files[i], failures, keep);
    };
    out.failures = Share(w, setup, cancel);
    return out;
}

void ReportContentFailures(std::span<const ContentFailure> failures) {
    const std::size_t failed = failures.size();
    for (std::size_t k = 0; k < std::min(failed, kReportedFailures); ++k) {
        const ContentFailure& f = failures[k];
        ZV_REPORT(REPORT_WARNING, f.status.rc, ContentFailureText(f));
    }
    if (failed > kReportedFailures) {
        ZV_REPORT(REPORT_WARNING, 0,
                  std::to_string(failed - kReportedFailures) +
                      " more files could not be read to compare their contents");
    }
}

std::string ContentFailureText(const ContentFailure& f) {
    if (f.changed)
        return "Cannot compare the contents of " + f.path + ": it changed while it was read";
    std::string why =
        f.kind.empty() ? fs::ErrorMessage(f.status.rc, f.status.hostErrno) : "it is " + f.kind;
    return "Cannot compare the contents of " + f.path + ": " + why;
}

ContentRules ContentRulesOf(const AppState& a) {
    ContentRules rules;
    rules.indicateArchived = a.IndicateArchived != 0;
    // Snapshot and remote sides hold no bytes this machine can read.
    if (a.SingleDirMode || !a.S(Side::Left).SnapshotFile.empty() ||
        !a.S(Side::Right).SnapshotFile.empty() || LooksRemote(a.S(Side::Left).Dir) ||
        LooksRemote(a.S(Side::Right).Dir))
        return rules;
    rules.byContent = a.CompareBy == kCompareByContent;
    rules.checkAlike = a.CompareContents != 0;
    rules.detectMoves = a.DetectMoves != 0;
    return rules;
}

namespace {

bool IsDirectory(const FileEntry& e) {
    return (e.Attributes & FILE_DIRECTORY) != 0;
}

// A row's category before its files are read, and whether they are to be read.
Category FirstView(const ContentPair& r, const ContentRules& rules, bool& read) {
    read = false;
    if (!r.left || !r.right) return CAT_UNIQUE;
    const Category byRules = ClassifyPair(*r.left, *r.right, rules.indicateArchived);
    if (!rules.byContent || IsDirectory(*r.left) || IsDirectory(*r.right)) {
        read = byRules == CAT_ALIKE && rules.checkAlike;
        return byRules;
    }
    if (r.left->Size != r.right->Size) return CAT_SIZE_DIFFERS;
    read = true;
    return ClassifyAttributes(*r.left, *r.right, rules.indicateArchived);
}

// A read row's category once its bytes are known.
Category AfterReading(const ContentPair& r, Category first, ContentResult result,
                      const ContentRules& rules) {
    if (result == ContentResult::Same) return first;
    if (!rules.byContent || result != ContentResult::Differs) return CAT_CONTENT;
    const Category byDates = ClassifyPair(*r.left, *r.right, rules.indicateArchived);
    return byDates == CAT_NEWER || byDates == CAT_OLDER ? byDates : CAT_CONTENT;
}

}  // namespace

std::vector<Category> ClassifyByContents(std::span<const ContentPair> rows,
                                         const PerSide<std::string>& bases,
                                         const ContentRules& rules, const Event& cancel,
                                         std::size_t& decided) {
    std::vector<Category> categories;
    categories.reserve(rows.size());
    std::vector<ContentPair> read;
    std::vector<std::size_t> at;  // the row of each pair read
    for (std::size_t i = 0; i < rows.size(); ++i) {
        bool toRead = false;
        categories.push_back(FirstView(rows[i], rules, toRead));
        if (toRead) {
            read.push_back(rows[i]);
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
    ContentOutcome outcome = CompareContents(read, setup, cancel);
    decided = rows.size();
    for (std::size_t k = 0; k < read.size(); ++k) {
        if (outcome.results[k] == ContentResult::Unchecked)
            decided = std::min(decided, at[k]);
        else
            categories[at[k]] = AfterReading(read[k], categories[at[k]], outcome.results[k], rules);
    }
    ReportContentFailures(outcome.failures);
    return categories;
}

}  // namespace zv
