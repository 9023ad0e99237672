#include "screen_reader.h"

#include "harness.h"

#include "platform/gtk/glib_holders.h"
#include "platform/gtk/gobject_ptr.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <vector>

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

    // Runs the reader `argv` while this process answers it; true when it
    // ended with 0. Its output goes to `output`.
    bool run_reader(const std::vector<std::string>& argv, std::string& output)
    {
        std::vector<const char*> pointers;
        for (const auto& arg : argv)
            pointers.push_back(arg.c_str());
        pointers.push_back(nullptr);
        platform::ErrorHolder error;
        auto reader = platform::GObjectPtr<GSubprocess>::adopt(
            g_subprocess_newv(pointers.data(), G_SUBPROCESS_FLAGS_STDOUT_PIPE, error.out()));
        if (!reader) {
            ADD_FAILURE() << error.message();
            return false;
        }
        // The wait outlives this call if the reader never ends.
        struct Ended {
            bool done = false;
            std::string output;
        };
        auto ended = std::make_shared<Ended>();
        g_subprocess_communicate_utf8_async(reader.get(), nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) noexcept {
                std::unique_ptr<std::shared_ptr<Ended>> flag(static_cast<std::shared_ptr<Ended>*>(data));
                char* out = nullptr;
                if (g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, &out, nullptr, nullptr) && out)
                    (*flag)->output = out;
                g_free(out);
                (*flag)->done = true;
            },
            new std::shared_ptr<Ended>(ended));
        bool in_time = false;
        {
            BridgeKeepsWhatItAnswers kept;
            in_time = pump_until([&] { return ended->done; });
        }
        if (!in_time) {
            g_subprocess_force_exit(reader.get());
            ADD_FAILURE() << "the reader did not end";
            return false;
        }
        // The output is all there; the exit follows.
        g_subprocess_wait(reader.get(), nullptr, nullptr);
        output = ended->output;
        if (g_subprocess_get_if_exited(reader.get()) && g_subprocess_get_exit_status(reader.get()) == 0)
            return true;
        // GTK leaves the window off the accessibility bus where this is set.
        if (const char* no_bridge = g_getenv("NO_AT_BRIDGE"))
            ADD_FAILURE() << "NO_AT_BRIDGE is " << no_bridge;
        return false;
    }

} // namespace

bool press_as_screen_reader(const std::string& name)
{
    std::string output;
    return run_reader({ KESTRUM_ACCESSIBLE_PRESS, std::to_string(getpid()), name }, output);
}

std::optional<nlohmann::json> answer_dialog_as_screen_reader(
    const std::string& title, const std::string& button, const std::optional<std::string>& text)
{
    std::vector<std::string> argv = { KESTRUM_ACCESSIBLE_DIALOG, std::to_string(getpid()), title, button };
    if (text)
        argv.push_back(*text);
    std::string output;
    if (!run_reader(argv, output))
        return std::nullopt;
    auto found = nlohmann::json::parse(output, nullptr, false);
    if (found.is_discarded()) {
        ADD_FAILURE() << "the reader said: " << output;
        return std::nullopt;
    }
    return found;
}

} // namespace kestrum_test
