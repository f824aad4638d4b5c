#pragma once

// The one error reporter, the system-error box and the hard-error switch.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zv {

enum ReportSeverity : int32_t {
    REPORT_ERROR = 1,
    REPORT_WARNING = 2,
    REPORT_NOTE = 4,
    REPORT_PLAIN = 8,
};

inline constexpr std::size_t kReportMax = 256;
inline constexpr std::size_t kDosMessageMax = 127;
inline constexpr const char* kCrashFileName = "MYPMERRS.ERR";
inline constexpr const char* kProgramTitle = "Zorvalen";

// Thrown by ReportError to end a worker thread; caught at the thread's entry
// (StartWorker). Never caught anywhere else.
struct WorkerExit {
    int exitCode = 999;
};

// Formats and posts a report; for REPORT_ERROR it also writes the crash file
// on the first such report of the run and ends the calling worker thread
// (throws WorkerExit). A second REPORT_ERROR ends the thread silently; on the
// main thread that ends the process.
int32_t ReportError(int32_t code, int32_t rc, const std::string& text, const std::string& module,
                    int line);

// The report text without posting anything: header (for errors and warnings)
// plus text, at most 256 characters: a longer text loses its middle to "...".
std::string ReportText(int32_t code, int32_t rc, const std::string& text, const std::string& module,
                       int line);

// Shows "<text> - <system message>" in a box titled "DOS API Error" with the
// caller's style and returns the button pressed. hostErrno, when not 0,
// picks the system message; otherwise the program's code does.
int ReportDosError(int32_t rc, const std::string& text, uint32_t style, int hostErrno = 0);

// The composed text of ReportDosError: "<text> - <system message>", at most
// 127 characters. The system message is always whole; a longer text (a
// path) loses its middle to "...", down to no fewer than 24 characters.
std::string DosErrorText(int32_t rc, const std::string& text, int hostErrno = 0);

// The names of a report that counts files: as many of the first names as
// fit in `budget` characters (the first always, however long: the report
// cuts it), joined by ", ", then " and N more" for those of `count` left
// out. Such a report keeps the first kListedNamesKept names, and the
// budget is what its header and fixed words leave of a report.
inline constexpr std::size_t kListedNamesKept = 3;
inline constexpr std::size_t kListedNamesBudget = 90;
std::string ListedNames(std::size_t count, const std::vector<std::string>& firstNames,
                        std::size_t budget = kListedNamesBudget);

// Keeps the system from interrupting the program: a failing pipe or socket
// must never end it.
int32_t SuppressHardErrors();

// Test hook: what ends the process on the main thread.
void SetProcessExitHook(void (*hook)(int));
// Where ReportDosError writes its "szMsg=" line (standard output by default;
// nullptr: nowhere, for zorvcmp, which reports the failure in words of its own).
void SetDosMessageStream(std::FILE* stream);

}  // namespace zv

// Reports with the calling source module's kModule constant and line.
#define ZV_REPORT(severity, rc, text) ::zv::ReportError((severity), (rc), (text), kModule, __LINE__)
