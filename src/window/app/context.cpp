/*
 * Checks the configuration before the application is built from it, on a thread with a larger
 * stack. The caller moves the configuration into a ContextJob, waits for the thread, and takes
 * back either the AppContext or an error text. An error ends the process here, so a caller that
 * gets a value has a checked one.
 */
#include "window/app/application.h"

#include "platform/callback_guard.h"
#include "platform/diagnostics.h"
#include "platform/thread_name.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <variant>

namespace window {

namespace {

constexpr std::size_t context_stack_size = 8 * 1024 * 1024;

// Every asset must decompress to its recorded size and have a unique path.
std::variant<AppContext, std::string> check_config(AppConfig config)
{
    // The views point into the assets' own paths, so config may be moved only after the loop.
    std::set<std::string_view> seen;
    for (const auto& asset : config.assets) {
        if (!asset.path.starts_with('/'))
            return "embedded asset path must start with '/': " + std::string(asset.path);
        if (!seen.insert(asset.path).second)
            return "embedded asset listed twice: " + std::string(asset.path);
        // The unpacked bytes are dropped at once; this only proves that unpacking works.
        if (!platform::decompress(asset))
            return "embedded asset is damaged: " + std::string(asset.path);
    }
    for (const auto& icon : config.window_icon) {
        if (!platform::decompress(icon))
            return "embedded window icon is damaged: " + std::string(icon.path);
    }
    if (config.asset_scheme.empty())
        return std::string("no asset scheme configured");
    return AppContext { std::move(config) };
}

struct ContextJob {
    AppConfig config;
    // Starts as an error, so a check that ends in an exception is reported as a failure and not
    // taken for a context.
    std::variant<AppContext, std::string> result { std::string("the configuration could not be checked") };
};

} // namespace

AppContext build_context_on_large_stack(AppConfig config)
{
    ContextJob job { std::move(config) };

    pthread_attr_t attributes;
    pthread_t thread;
    // The chain stops at the first step that fails, so no thread is created with a stack of
    // another size.
    bool started = pthread_attr_init(&attributes) == 0
        && pthread_attr_setstacksize(&attributes, context_stack_size) == 0
        && pthread_create(
               &thread, &attributes,
               [](void* data) noexcept -> void* {
                   platform::name_this_thread("app context");
                   auto* j = static_cast<ContextJob*>(data);
                   platform::guard_callback("application context", [&] { j->result = check_config(std::move(j->config)); });
                   return nullptr;
               },
               &job)
            == 0;
    pthread_attr_destroy(&attributes);
    if (!started) {
        std::fputs("unable to create thread with 8MiB stack\n", stderr);
        std::exit(101);
    }
    // The job lives in this stack frame and the thread writes to it: neither read the result nor
    // return before the join.
    pthread_join(thread, nullptr);

    if (auto* error = std::get_if<std::string>(&job.result)) {
        platform::report_diagnostic("error while building the application context: " + *error);
        std::exit(101);
    }
    return std::get<AppContext>(std::move(job.result));
}

} // namespace window
