#pragma once

// Every test runs on a fresh state of the program. Each test program names
// once the state its layer needs (the core's, the core's and the file
// layer's, or a whole engine) with UseFreshState<T>(); a new one is made
// before each test's fixture and ends after it, so nothing one test leaves
// (an option, a host, a hook, a row, a mark) reaches the next.

#include <functional>
#include <memory>

namespace zv::test {

bool UseFreshState(std::function<std::shared_ptr<void>()> make);

template <typename State>
bool UseFreshState() {
    return UseFreshState([] { return std::static_pointer_cast<void>(std::make_shared<State>()); });
}

// Ends the test's state (an engine after its workers) and makes a new one,
// as a second run of the program starts: the host, hooks and options set on
// the old one end with it.
void RestartState();

}  // namespace zv::test
