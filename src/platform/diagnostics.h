#pragma once

// Where the window shell reports what went wrong where nobody can be told
// directly: an exception caught at the edge of a callback from C, a failed
// call inside a signal handler. Standard error until the program names a sink.

#include <functional>
#include <string_view>

namespace platform {

using DiagnosticSink = std::function<void(std::string_view message)>;

// Replaces the sink; any thread. A sink must not throw.
void set_diagnostic_sink(DiagnosticSink sink);

// One line to the sink; never throws, any thread.
void report_diagnostic(std::string_view message) noexcept;

} // namespace platform
