/*
 * Hands each call to the wrapped host with the same arguments, on the caller's thread, and returns
 * that host's answer as it is. Nothing is stored or locked here, so how long a call blocks and
 * which threads may make it depend on inner_. The inner host does not know its wrapper: a call it
 * makes to one of its own methods does not pass through a derived class's override.
 */
#include "core/forwarding_ui_host.h"

namespace zv {

void ForwardingUiHost::SendBusy(bool enter) {
    inner_.SendBusy(enter);
}

void ForwardingUiHost::PostBusy(bool enter) {
    inner_.PostBusy(enter);
}

void ForwardingUiHost::SetProgressText(const std::string& text) {
    inner_.SetProgressText(text);
}

void ForwardingUiHost::SetProgressCount(const std::string& text) {
    inner_.SetProgressCount(text);
}

void ForwardingUiHost::SetTitle(const std::string& title) {
    inner_.SetTitle(title);
}

bool ForwardingUiHost::StatsDialogOpen() {
    return inner_.StatsDialogOpen();
}

void ForwardingUiHost::SetStatsItems(const std::vector<std::pair<int, std::string>>& items) {
    inner_.SetStatsItems(items);
}

// The result is the inner host's; an override that does not forward must supply its own.
bool ForwardingUiHost::PostReport(const std::string& text, int severity) {
    return inner_.PostReport(text, severity);
}

int ForwardingUiHost::MessageBox(const std::string& text, const std::string& title,
                                 uint32_t style) {
    return inner_.MessageBox(text, title, style);
}

int ForwardingUiHost::SystemErrorBox(const std::string& text, const std::string& reason,
                                     const std::string& composed, uint32_t style) {
    return inner_.SystemErrorBox(text, reason, composed, style);
}

int ForwardingUiHost::AccessDenied(const std::string& path, int actionCode) {
    return inner_.AccessDenied(path, actionCode);
}

// An empty optional comes back empty, distinct from one that holds an empty string.
std::optional<std::string> ForwardingUiHost::ChooseFile(const FileDialogRequest& request) {
    return inner_.ChooseFile(request);
}

void ForwardingUiHost::Alarm(AlarmKind kind) {
    inner_.Alarm(kind);
}

void ForwardingUiHost::PostProcessingDone() {
    inner_.PostProcessingDone();
}

void ForwardingUiHost::PostQuit() {
    inner_.PostQuit();
}

void ForwardingUiHost::SetCopyMoveEnabled(bool enabled) {
    inner_.SetCopyMoveEnabled(enabled);
}

void ForwardingUiHost::ScrollRecordIntoView(Side side, uint64_t recordId) {
    inner_.ScrollRecordIntoView(side, recordId);
}

}  // namespace zv
