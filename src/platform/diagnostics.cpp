#include "platform/diagnostics.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace platform {

namespace {

    std::mutex sink_mutex;
    std::shared_ptr<const DiagnosticSink> current_sink;

} // namespace

void set_diagnostic_sink(DiagnosticSink sink)
{
    auto next = sink ? std::make_shared<const DiagnosticSink>(std::move(sink)) : nullptr;
    std::lock_guard lock(sink_mutex);
    current_sink = std::move(next);
}

void report_diagnostic(std::string_view message) noexcept
{
    try {
        std::shared_ptr<const DiagnosticSink> sink;
        {
            std::lock_guard lock(sink_mutex);
            sink = current_sink;
        }
        if (sink) {
            (*sink)(message);
            return;
        }
    } catch (...) {
        // Fall through to standard error: the report must not be lost to a
        // failing sink, and nothing may escape.
    }
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
}

} // namespace platform
