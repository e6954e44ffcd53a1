// The engine's keys: each id variable is filled on first use by its
// registration function.

#include "Igc/IgcKey.h"

#include <exception>

namespace {
// A registration that raised still counts as done: a collision would raise
// again, so the key keeps id 0 and the failure goes to this first caller.
void RegisterOnce_(IgcOnceLock_Static& guard, std::atomic<int>& var, char const* name, char const* description)
{
    std::exception_ptr failed;
    guard.run([&] {
        try {
            var.store(IgcKey::RegisterImmortal(name, description), std::memory_order_release);
        } catch (...) {
            failed = std::current_exception();
        }
    });
    if (failed)
        std::rethrow_exception(failed);
}
}  // namespace

#define IGC_KEY_DEFINE_(name, description)                                 \
    constinit std::atomic<int> name##__{0};                                \
    void name##__Init()                                                    \
    {                                                                      \
        static constinit IgcOnceLock_Static Guard_;                        \
        RegisterOnce_(Guard_, name##__, #name, description);               \
    }
IGC_KEY_LIST(IGC_KEY_DEFINE_)
#undef IGC_KEY_DEFINE_
