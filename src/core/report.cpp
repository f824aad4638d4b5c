#include "core/report.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "core/core_state.h"
#include "core/platform/error_codes.h"
#include "core/platform/user_dirs.h"
#include "core/ui_host.h"
#include "core/worker.h"

namespace zv {

namespace {
constexpr const char* kModule = "zorvmisc";

// Both separators count, so "src\core/report.cpp" gives "report.cpp"; the result is cut to 20
// bytes.
std::string BaseModuleName(const std::string& module) {
    auto slash = module.find_last_of("/\\");
    std::string base = slash == std::string::npos ? module : module.substr(slash + 1);
    return base.substr(0, 20);
}

void WriteCrashFile(const std::string& text) {
    // In the user's state directory, never the current one (the user's).
    // Never through a symbolic link: a link planted under this name would
    // make the report overwrite whatever file it points to.
    const std::string dir = UserStateDir();
    if (!MakeUserDir(dir)) return;
    const std::string path = dir + kCrashFileName;
    int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_SYNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return;  // the report goes on without it
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    ::close(fd);
}

bool ContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Shortens text to at most max bytes by putting "..." in place of its
// middle: a path keeps its start and its file name, and what follows it
// (the reason) stays. Never inside a UTF-8 sequence, so that a non-ASCII
// name does not show a broken character.
void ElideMiddle(std::string& text, std::size_t max) {
    static constexpr std::string_view kEllipsis = "...";
    if (text.size() <= max) return;
    if (max <= kEllipsis.size()) max = kEllipsis.size() + 2;
    std::size_t head = (max - kEllipsis.size()) / 2;
    std::size_t tail = text.size() - (max - kEllipsis.size() - head);
    while (head > 0 && ContinuationByte(text[head])) --head;
    while (tail < text.size() && ContinuationByte(text[tail])) ++tail;
    text.replace(head, tail - head, kEllipsis);
}

// A reason too long for any room at all still keeps this much of the path.
constexpr std::size_t kLeastPathShown = 24;

// Does not return to its caller: should the exit hook come back, the throw still leaves the main
// thread's current work.
void EndThread() {
    if (IsMainThread()) Core().processExit(999);
    throw WorkerExit{999};
}
}  // namespace

std::string ReportText(int32_t code, int32_t rc, const std::string& text, const std::string& module,
                       int line) {
    int severity = code & 0xFFFF;
    std::string out;
    if (severity == REPORT_ERROR || severity == REPORT_WARNING) {
        char header[kReportMax + 64];
        std::snprintf(header, sizeof header, "%c%s %ld(0x%lx) in %-.20s at line %d-",
                      severity == REPORT_ERROR ? '*' : '!',
                      severity == REPORT_ERROR ? "Error" : "Warning", static_cast<long>(rc),
                      static_cast<unsigned long>(static_cast<uint32_t>(rc)),
                      BaseModuleName(module).c_str(), line);
        out = header;
    }
    std::string body = text;
    ElideMiddle(body, kReportMax > out.size() + kLeastPathShown ? kReportMax - out.size()
                                                                : kLeastPathShown);
    return out + body;
}

int32_t ReportError(int32_t code, int32_t rc, const std::string& text, const std::string& module,
                    int line) {
    int severity = code & 0xFFFF;
    std::string report = ReportText(code, rc, text, module, line);
    UiHost& host = Host();
    if (severity == REPORT_ERROR || severity == REPORT_WARNING) host.Alarm(AlarmKind::Warning);
    if (severity == REPORT_ERROR) {
        host.Alarm(AlarmKind::Error);
        // The exchange is one atomic step, so when two threads report an error together only one
        // of them sees true and goes on to the file and the post.
        if (!Core().firstError.exchange(false)) EndThread();  // silently: no box, no crash file
        WriteCrashFile(report);
    }
    if (severity == REPORT_NOTE) host.Alarm(AlarmKind::Note);
    bool posted = host.PostReport(report, severity);
    // Thrown only after the post, so the user still gets the report that ended the worker.
    if (severity == REPORT_ERROR && !IsMainThread()) EndThread();
    return posted ? 1 : 0;
}

std::string ListedNames(std::size_t count, const std::vector<std::string>& firstNames,
                        std::size_t budget) {
    std::string text;
    std::size_t listed = 0;
    std::size_t used = 0;
    for (const std::string& name : firstNames) {
        if (listed > 0 && used + 2 + name.size() > budget) break;
        if (listed > 0) {
            text += ", ";
            used += 2;
        }
        text += name;
        used += name.size();
        ++listed;
    }
    if (count > listed) text += " and " + std::to_string(count - listed) + " more";
    return text;
}

std::string DosErrorText(int32_t rc, const std::string& text, int hostErrno) {
    const std::string reason = " - " + fs::ErrorMessage(rc, hostErrno);
    std::string shown = text;
    ElideMiddle(shown, kDosMessageMax > reason.size() + kLeastPathShown
                           ? kDosMessageMax - reason.size()
                           : kLeastPathShown);
    return shown + reason;
}

int ReportDosError(int32_t rc, const std::string& text, uint32_t style, int hostErrno) {
    std::string composed = DosErrorText(rc, text, hostErrno);
    if (std::FILE* out = Core().dosStream) {
        std::fprintf(out, "szMsg=%s=", composed.c_str());
        std::fflush(out);
    }
    UiHost& host = Host();
    host.Alarm(AlarmKind::Note);
    return host.SystemErrorBox(text, fs::ErrorMessage(rc, hostErrno), composed, style);
}

int32_t SuppressHardErrors() {
    // With SIGPIPE ignored, a write to a closed pipe returns an error (EPIPE) instead of ending
    // the process. Repeating the call changes nothing, so callers may run it after each piece of
    // work.
    if (std::signal(SIGPIPE, SIG_IGN) == SIG_ERR) {
        ReportError(REPORT_ERROR, 0, "", kModule, __LINE__);
        return 0;
    }
    return 1;
}

void SetProcessExitHook(void (*hook)(int)) {
    Core().processExit = hook;
}
void SetDosMessageStream(std::FILE* stream) {
    Core().dosStream = stream;
}

}  // namespace zv
