#pragma once

// zorvcmp's messages: every report once, on standard error, in the form
// command-line tools use ("zorvcmp: PATH: REASON"), and no question that
// the run answered by itself.

#include <string>

#include "core/scripted_ui_host.h"

namespace zv {

// A report (its header of severity, code, module and line taken off) or the
// text of a system error's box with the system's `reason`, as zorvcmp
// says it, without the program's name; empty for nothing to say. The path
// a text names comes first; questions are left out.
std::string CmpReportMessage(const std::string& report);
std::string CmpSystemErrorMessage(const std::string& subject, const std::string& reason);

// The host of a zorvcmp run: answers as ScriptedUiHost does and says what
// went wrong as above. On a terminal control characters are escaped.
class CmpHost : public ScriptedUiHost {
public:
    explicit CmpHost(std::FILE* err);

protected:
    std::string EchoText(const std::string& report, int severity) const override;
    std::string EchoText(const Box& box) const override;

private:
    std::string Line(const std::string& message) const;
    bool terminal_;
};

}  // namespace zv
