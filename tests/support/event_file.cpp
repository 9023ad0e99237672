/*
 * Answers questions about an event file by reading it anew on each call, so lines added since the
 * last call are seen. Prefix queries all pass through after().
 */
#include "event_file.h"

#include "files.h"

#include <algorithm>
#include <cstdlib>

namespace test_support {

std::vector<std::string> EventFile::all() const
{
    return read_lines(path_);
}

// Only a match at position 0 counts: "start 42" with the prefix "start " gives "42".
std::vector<std::string> EventFile::after(const std::string& prefix) const
{
    std::vector<std::string> found;
    for (const auto& event : all())
        if (event.rfind(prefix, 0) == 0)
            found.push_back(event.substr(prefix.size()));
    return found;
}

bool EventFile::has(const std::string& event) const
{
    // Kept in one variable because begin and end must come from the same vector.
    const auto events = all();
    return std::find(events.begin(), events.end(), event) != events.end();
}

std::size_t EventFile::count(const std::string& prefix) const
{
    return after(prefix).size();
}

std::vector<pid_t> EventFile::pids_after(const std::string& prefix) const
{
    std::vector<pid_t> pids;
    for (const auto& rest : after(prefix))
        pids.push_back(static_cast<pid_t>(std::atol(rest.c_str())));
    return pids;
}

} // namespace test_support
