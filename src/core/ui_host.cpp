/*
 * Chooses the interface object that engine calls go through, and works out message-box buttons and
 * the busy count. The host pointer and the count are shared atomics, so no lock is taken here.
 */
#include "core/ui_host.h"

#include "core/app_state.h"
#include "core/core_state.h"

namespace zv {

UiHost& Host() {
    CoreState& core = Core();
    // Acquire pairs with the release in SetHost: a thread that sees a new host also sees
    // everything written before it was installed.
    UiHost* h = core.host.load(std::memory_order_acquire);
    return h ? *h : core.builtInHost;
}

void SetHost(UiHost* host) {
    Core().host.store(host, std::memory_order_release);
}

int UiHost::SystemErrorBox(const std::string&, const std::string&, const std::string& composed,
                           uint32_t style) {
    return MessageBox(composed, kSystemErrorTitle, style);
}

std::vector<int> StyleButtons(uint32_t style) {
    switch (style & MB_BUTTONMASK) {
        case MB_OK:
            return {MBID_OK};
        case MB_OKCANCEL:
            return {MBID_OK, MBID_CANCEL};
        case MB_RETRYCANCEL:
            return {MBID_RETRY, MBID_CANCEL};
        case MB_ABORTRETRYIGNORE:
            return {MBID_ABORT, MBID_RETRY, MBID_IGNORE};
        case MB_YESNO:
            return {MBID_YES, MBID_NO};
        case MB_YESNOCANCEL:
            return {MBID_YES, MBID_NO, MBID_CANCEL};
        case MB_CANCEL:
            return {MBID_CANCEL};
        case MB_ENTER:
            return {MBID_ENTER};
        case MB_ENTERCANCEL:
            return {MBID_ENTER, MBID_CANCEL};
        case MB_YESNOALL:
            return {MBID_YES, MBID_YESALL, MBID_NO, MBID_NOALL};
        case MB_YESNOALLCANCEL:
            return {MBID_YES, MBID_YESALL, MBID_NO, MBID_NOALL, MBID_CANCEL};
        default:
            return {MBID_OK};
    }
}

int DefaultButton(uint32_t style) {
    auto buttons = StyleButtons(style);
    // The default bits become a zero-based index: MB_DEFBUTTON3 is 0x0200, giving 2, which is
    // Ignore under MB_ABORTRETRYIGNORE. An index past the last button falls back to the first.
    std::size_t index = (style & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons.front();
}

int32_t ApplyBusy(bool enter) {
    auto& busy = App().BusyCount;
    if (enter) return ++busy;
    int32_t current = busy.load();
    // A failed exchange reloads current, so the zero test is repeated on the fresh value; two
    // leaves racing at 1 cannot reach -1.
    while (current > 0 && !busy.compare_exchange_weak(current, current - 1)) {
    }
    return current > 0 ? current - 1 : 0;
}

}  // namespace zv
