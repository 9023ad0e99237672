#pragma once

// The edge between C and C++: every function that C calls (GLib and WebKit
// signal handlers, idle and timeout functions, thread bodies, destroy
// notifies) runs its body through guard_callback, so that no exception ever
// unwinds into C. An exception becomes one reported line and the callback's
// harmless answer.

#include "platform/diagnostics.h"

#include <exception>
#include <string>
#include <type_traits>
#include <utility>

namespace platform {

template<typename Body, typename Result = std::invoke_result_t<Body&>>
Result guard_callback(const char* where, Body&& body, Result fallback = Result {}) noexcept
    requires(!std::is_void_v<Result>)
{
    try {
        return body();
    } catch (const std::exception& error) {
        report_diagnostic(std::string(where) + ": " + error.what());
    } catch (...) {
        report_diagnostic(std::string(where) + ": unknown exception");
    }
    return fallback;
}

template<typename Body>
void guard_callback(const char* where, Body&& body) noexcept
    requires std::is_void_v<std::invoke_result_t<Body&>>
{
    try {
        body();
    } catch (const std::exception& error) {
        report_diagnostic(std::string(where) + ": " + error.what());
    } catch (...) {
        report_diagnostic(std::string(where) + ": unknown exception");
    }
}

} // namespace platform
