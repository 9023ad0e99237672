#include "screen_reader.h"

#include "harness.h"

#include "platform/gtk/glib_holders.h"
#include "platform/gtk/gobject_ptr.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace kestrum_test {

namespace {

    // GTK's accessibility bridge (at-spi2-atk 2.46) keeps for good a copy of
    // what it answers a reader about the web view; the leak checker's quick
    // stacks end in GLib and cannot say so. What this thread allocates while
    // the reader asks is not counted as leaked: the other activations run
    // the window's own code under the checker.
    class BridgeKeepsWhatItAnswers {
    public:
        BridgeKeepsWhatItAnswers()
        {
#if defined(__SANITIZE_ADDRESS__)
            __lsan_disable();
#endif
        }
        ~BridgeKeepsWhatItAnswers()
        {
#if defined(__SANITIZE_ADDRESS__)
            __lsan_enable();
#endif
        }
        BridgeKeepsWhatItAnswers(const BridgeKeepsWhatItAnswers&) = delete;
        BridgeKeepsWhatItAnswers& operator=(const BridgeKeepsWhatItAnswers&) = delete;
    };

} // namespace

bool press_as_screen_reader(const std::string& name)
{
    const std::string pid = std::to_string(getpid());
    const char* argv[] = { KESTRUM_ACCESSIBLE_PRESS, pid.c_str(), name.c_str(), nullptr };
    platform::ErrorHolder error;
    auto reader = platform::GObjectPtr<GSubprocess>::adopt(g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_NONE, error.out()));
    if (!reader) {
        ADD_FAILURE() << error.message();
        return false;
    }
    // The wait outlives this call if the reader never ends.
    auto ended = std::make_shared<bool>(false);
    g_subprocess_wait_async(reader.get(), nullptr,
        [](GObject*, GAsyncResult*, gpointer data) noexcept {
            std::unique_ptr<std::shared_ptr<bool>> flag(static_cast<std::shared_ptr<bool>*>(data));
            **flag = true;
        },
        new std::shared_ptr<bool>(ended));
    bool in_time = false;
    {
        BridgeKeepsWhatItAnswers kept;
        in_time = pump_until([&] { return *ended; }, 30s);
    }
    if (!in_time) {
        g_subprocess_force_exit(reader.get());
        ADD_FAILURE() << "the reader did not end";
        return false;
    }
    if (g_subprocess_get_if_exited(reader.get()) && g_subprocess_get_exit_status(reader.get()) == 0)
        return true;
    // GTK leaves the window off the accessibility bus where this is set.
    if (const char* no_bridge = g_getenv("NO_AT_BRIDGE"))
        ADD_FAILURE() << "NO_AT_BRIDGE is " << no_bridge;
    return false;
}

} // namespace kestrum_test
