#include "cli/zorvcmp_messages.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <string_view>

#include "cli/zorvcmp_names.h"
#include "core/platform/error_codes.h"
#include "core/remote_name.h"

namespace zv {

namespace {

std::string Trimmed(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '.' || s.back() == ':'))
        s.remove_suffix(1);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return std::string(s);
}

// The header a report of an error or a warning starts with:
// "*Error 5(0x5) in zorvdisk at line 123-". Its length, 0 when there is
// none; `rc` gets the code.
std::size_t HeaderLength(const std::string& report, long& rc) {
    const char* kinds[] = {"*Error ", "!Warning "};
    for (const char* kind : kinds) {
        const std::string_view k = kind;
        if (report.compare(0, k.size(), k) != 0) continue;
        char* end = nullptr;
        rc = std::strtol(report.c_str() + k.size(), &end, 10);
        const std::size_t at =
            report.find(" at line ", static_cast<std::size_t>(end - report.c_str()));
        if (at == std::string::npos) return 0;
        std::size_t i = at + 9;
        while (i < report.size() && std::isdigit(static_cast<unsigned char>(report[i]))) ++i;
        return i < report.size() && report[i] == '-' ? i + 1 : 0;
    }
    return 0;
}

// The text without the questions a box asks ("...  Do you want to ...?").
std::string WithoutQuestions(const std::string& text) {
    std::string kept = text;
    for (;;) {
        const std::size_t mark =
            kept.size() && kept.back() == '?' ? kept.size() - 1 : std::string::npos;
        if (mark == std::string::npos) break;
        const std::size_t start = kept.rfind(".  ", mark);
        kept.resize(start == std::string::npos ? 0 : start + 1);
    }
    return kept;
}

// "What 'PATH' more" and "What /abs/path" become "PATH: What more"; a bare
// path stays as it is. A directory's search mask ("dir/*") is its name.
std::string PathFirst(const std::string& text) {
    // A remote side's message already names the side first ("host:dir/:
    // why"); the quotes and paths in ssh's or the remote's words after it
    // name nothing here.
    if (const std::size_t end = text.find("/: ");
        end != std::string::npos && ParseRemoteName(text.substr(0, end + 1)))
        return text;
    const std::size_t open = text.find('\'');
    const std::size_t close = open == std::string::npos ? open : text.find('\'', open + 1);
    std::string path;
    std::string rest;
    if (close != std::string::npos) {
        path = text.substr(open + 1, close - open - 1);
        rest = Trimmed(text.substr(0, open)) + text.substr(close + 1);
    } else if (!text.empty() && text.front() == '/') {
        return text.back() == '*' && text.size() > 1 && text[text.size() - 2] == '/'
                   ? text.substr(0, text.size() - 1)
                   : text;
    } else if (const std::size_t at = text.find(" /"); at != std::string::npos) {
        const std::size_t end = text.find(": ", at);
        path = text.substr(at + 1, end == std::string::npos ? end : end - at - 1);
        // "the contents of PATH" reads "PATH: the contents".
        std::string before = text.substr(0, at);
        for (const char* word : {" of", " in", " for", " from", " to"}) {
            const std::string_view w = word;
            if (before.size() > w.size() &&
                before.compare(before.size() - w.size(), w.size(), w) == 0) {
                before.resize(before.size() - w.size());
                break;
            }
        }
        rest = before + (end == std::string::npos ? "" : text.substr(end));
    } else {
        return Trimmed(text);
    }
    rest = Trimmed(rest);
    return rest.empty() ? path : path + ": " + rest;
}

bool Declined(const ScriptedUiHost::Box& box) {
    const uint32_t icon = box.style & MB_ICONMASK;
    if (icon != MB_WARNING && icon != MB_CRITICAL) return false;
    switch (box.answer) {
        case MBID_NO:
        case MBID_NOALL:
        case MBID_CANCEL:
        case MBID_ABORT:
        case MBID_IGNORE:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string CmpReportMessage(const std::string& report) {
    long rc = 0;
    const std::size_t header = HeaderLength(report, rc);
    const std::string body = PathFirst(report.substr(header));
    const std::string reason = header && rc != 0 ? fs::ErrorMessage(static_cast<int>(rc)) : "";
    if (body.empty()) return reason;
    return reason.empty() || body.find(reason) != std::string::npos ? body : body + ": " + reason;
}

std::string CmpSystemErrorMessage(const std::string& subject, const std::string& reason) {
    const std::string text = PathFirst(WithoutQuestions(subject));
    if (reason.empty()) return text;
    return text.empty() ? reason : text + ": " + reason;
}

CmpHost::CmpHost(std::FILE* err) : terminal_(isatty(fileno(err)) != 0) {
    EchoReports = true;
    EchoTo = err;
}

std::string CmpHost::Line(const std::string& message) const {
    if (message.empty()) return message;
    return "zorvcmp: " + (terminal_ ? TerminalName(message) : message);
}

std::string CmpHost::EchoText(const std::string& report, int) const {
    return Line(CmpReportMessage(report));
}

std::string CmpHost::EchoText(const Box& box) const {
    // The box's own text has a long path shortened in its middle, and the
    // reason whole after it: the path is said as the box shows it.
    if (!box.reason.empty()) {
        const std::string tail = " - " + box.reason;
        const bool composed =
            box.text.size() >= tail.size() &&
            box.text.compare(box.text.size() - tail.size(), tail.size(), tail) == 0;
        return Line(CmpSystemErrorMessage(
            composed ? box.text.substr(0, box.text.size() - tail.size()) : box.subject,
            box.reason));
    }
    if (box.title == kSystemErrorTitle) {
        const std::size_t dash = box.text.rfind(" - ");
        if (dash == std::string::npos) return Line(CmpSystemErrorMessage(box.text, ""));
        return Line(CmpSystemErrorMessage(box.text.substr(0, dash), box.text.substr(dash + 3)));
    }
    // A box with one button only tells something. A question the run
    // answered by its own rule is not said: when it warned of a problem and
    // the answer left the file alone, what it told is.
    if (StyleButtons(box.style).size() > 1 && !Declined(box)) return {};
    return Line(PathFirst(WithoutQuestions(box.text)));
}

}  // namespace zv
