#pragma once

// Catches what the window shell reports (platform::report_diagnostic) for
// the length of a test. Header-only: for tests that link the platform layer.

#include "platform/diagnostics.h"

#include <string>
#include <string_view>
#include <vector>

namespace test_support {

class ReportedLines {
public:
    ReportedLines()
    {
        platform::set_diagnostic_sink([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~ReportedLines() { platform::set_diagnostic_sink(nullptr); }
    ReportedLines(const ReportedLines&) = delete;
    ReportedLines& operator=(const ReportedLines&) = delete;

    std::vector<std::string> lines;
};

} // namespace test_support
