#pragma once

// The lines that the window's pages make the program write (page loaded,
// refused, pop-up refused, blocked, ...) are few by nature, yet a page that
// reloads itself or asks for an address in a loop could write them without
// end. Each kind of line gets a few lines per page per stretch of time, and
// a few more over all pages (a page that changes its address each time it
// reloads is many pages); the lines beyond are left out and counted, and the
// kind's next stretch begins with one line saying how many.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kestrum_desktop {

// The kind of a page line: its first words (at most two) made of lower-case
// letters and hyphens, up to a colon: "page loaded", "pop-up refused",
// "refused", "download saved". What a page controls comes after them.
std::string page_line_kind(std::string_view line);

class PageLineBudget {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::size_t lines_per_stretch = 5;        // per page and kind
    static constexpr std::size_t lines_per_stretch_all = 20;   // per kind, all pages
    static constexpr std::chrono::seconds stretch { 10 };

    explicit PageLineBudget(Clock clock = &std::chrono::steady_clock::now) : clock_(std::move(clock)) {}

    // The lines to write for `line`, which `page` (the page's address
    // without query or fragment) made: nothing when it is left out; the line,
    // after the summary of the last stretch's left-out lines if there was one.
    std::vector<std::string> admit(std::string line, const std::string& page = {});
    // The summaries of every kind with left-out lines, now (at exit).
    std::vector<std::string> summaries();

private:
    struct Kind {
        std::chrono::steady_clock::time_point began;
        std::size_t written = 0;
        std::size_t left_out = 0;
    };
    static std::string summary(const std::string& kind, std::size_t left_out);

    Clock clock_;
    std::map<std::string, Kind> kinds_;
    std::map<std::string, Kind> pages_; // kind + page; forgotten once the kind's stretch ends
};

} // namespace kestrum_desktop
