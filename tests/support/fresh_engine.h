#pragma once

// Each test runs on a fresh engine (support/fresh_engine.cpp). A test that
// plays several runs of the program one after another starts a new one for
// each: the host, hooks and state set on the old one end with it.

namespace zv::test {

// Ends the test's engine (after its workers) and makes a new one.
void RestartEngine();

}  // namespace zv::test
