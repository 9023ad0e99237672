#pragma once

// Remembers which keys were already reported since the window's page last
// changed, so a page that repeats itself leaves one log line per key.

#include <set>
#include <string>

namespace window {

class OncePerPage {
public:
    // True the first time `key` is seen on the current page.
    bool first(const std::string& key) { return seen_.insert(key).second; }
    // The window committed a new page.
    void new_page() { seen_.clear(); }

private:
    std::set<std::string> seen_;
};

} // namespace window
