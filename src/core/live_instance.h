#pragma once

// The one live object of a kind, for the engine's state: its constructor
// enters it, its destructor leaves, and Get() reaches it from any thread.
// A second one entered while one lives, or a Get() with none, is a fault
// in the program and ends it with a message naming `what`.

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace zv {

template <typename T>
class LiveInstance {
public:
    static void Enter(T* instance, const char* what) {
        T* none = nullptr;
        if (!live_.compare_exchange_strong(none, instance, std::memory_order_acq_rel))
            Fail("a second %s was made while one is alive", what);
    }
    static void Leave(T* instance) {
        live_.compare_exchange_strong(instance, nullptr, std::memory_order_acq_rel);
    }
    static T& Get(const char* what) {
        T* instance = live_.load(std::memory_order_acquire);
        if (!instance) Fail("the %s was used while none is alive", what);
        return *instance;
    }

private:
    [[noreturn]] static void Fail(const char* format, const char* what) {
        std::fputs("zorvalen: ", stderr);
        std::fprintf(stderr, format, what);
        std::fputc('\n', stderr);
        std::abort();
    }

    static inline std::atomic<T*> live_{nullptr};
};

}  // namespace zv
