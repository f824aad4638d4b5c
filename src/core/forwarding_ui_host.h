#pragma once

// A UiHost that passes every call on to another host, unchanged. A wrapper
// that watches a few calls (a benchmark noting when work ends, a test
// counting boxes) derives from it and overrides only those. Any thread, as
// the host it wraps.

#include "core/ui_host.h"

namespace zv {

class ForwardingUiHost : public UiHost {
public:
    // `inner` must outlive this host.
    explicit ForwardingUiHost(UiHost& inner) : inner_(inner) {}

    void SendBusy(bool enter) override;
    void PostBusy(bool enter) override;
    void SetProgressText(const std::string& text) override;
    void SetProgressCount(const std::string& text) override;
    void SetTitle(const std::string& title) override;
    bool StatsDialogOpen() override;
    void SetStatsItems(const std::vector<std::pair<int, std::string>>& items) override;
    bool PostReport(const std::string& text, int severity) override;
    int MessageBox(const std::string& text, const std::string& title, uint32_t style) override;
    int SystemErrorBox(const std::string& text, const std::string& reason,
                       const std::string& composed, uint32_t style) override;
    int AccessDenied(const std::string& path, int actionCode) override;
    std::optional<std::string> ChooseFile(const FileDialogRequest& request) override;
    void Alarm(AlarmKind kind) override;
    void PostProcessingDone() override;
    void PostQuit() override;
    void SetCopyMoveEnabled(bool enabled) override;
    void ScrollRecordIntoView(Side side, uint64_t recordId) override;

protected:
    UiHost& inner() const { return inner_; }

private:
    UiHost& inner_;
};

}  // namespace zv
