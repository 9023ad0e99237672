/*
 * Reads process facts from the text files under /proc. A single stat line is parsed by
 * read_process_stat, and the state checks and the process listings are built on it. Nothing is
 * cached, so each answer is a snapshot that may be outdated by the time it is used. Memory figures
 * come from the status file instead.
 */
#include "proc_reading.h"

#include "files.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace test_support {

// Turning 0 into the own pid here lets the callers that only build a path pass 0 through.
std::string proc_dir(pid_t pid)
{
    return "/proc/" + std::to_string(pid == 0 ? ::getpid() : pid);
}

// "<pid> (<comm>) <state> <ppid> ...": the name may itself hold spaces and
// parentheses, so it ends at the last ')'.
std::optional<ProcessStat> read_process_stat(pid_t pid)
{
    const std::string text = read_file(proc_dir(pid) + "/stat");
    const auto open = text.find('(');
    const auto close = text.rfind(')');
    // A process that is gone reads as empty text, which has no parentheses and ends here.
    if (open == std::string::npos || close == std::string::npos || close < open)
        return std::nullopt;
    ProcessStat stat;
    stat.pid = static_cast<pid_t>(std::atol(text.c_str()));
    // For "42 (a) b) S 1" this gives "a) b" and leaves " S 1" to be parsed.
    stat.name = text.substr(open + 1, close - open - 1);
    std::istringstream rest(text.substr(close + 1));
    rest >> stat.state >> stat.parent;
    if (!rest)
        return std::nullopt;
    // The start time is the 22nd field; the state was the 3rd.
    std::string skipped;
    // State and parent were fields 3 and 4, so skipping the 17 fields from 5 to 21 leaves the
    // stream at 22. If the line is shorter, started stays 0.
    for (int field = 5; field < 22 && rest >> skipped; ++field) { }
    rest >> stat.started;
    return stat;
}

char process_state(pid_t pid)
{
    auto stat = read_process_stat(pid);
    return stat ? stat->state : '\0';
}

bool process_running(pid_t pid)
{
    const char state = process_state(pid);
    return state != '\0' && state != 'Z';
}

bool process_ended(pid_t pid)
{
    return !process_running(pid);
}

namespace {

    std::vector<ProcessStat> all_processes()
    {
        // A process may end between the listing and the reading of its stat; it is then left out.
        std::vector<ProcessStat> processes;
        std::error_code ec;
        for (const auto& item : std::filesystem::directory_iterator("/proc", ec)) {
            const std::string name = item.path().filename();
            // Only names made up of digits are processes; /proc holds other entries too.
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            if (auto stat = read_process_stat(static_cast<pid_t>(std::atol(name.c_str()))))
                processes.push_back(*stat);
        }
        return processes;
    }

} // namespace

std::vector<ProcessStat> children_of(pid_t parent)
{
    // Has to be resolved here, since the value is compared with parent pids: a plain 0 would match
    // processes whose parent is reported as 0.
    if (parent == 0)
        parent = ::getpid();
    std::vector<ProcessStat> children;
    for (const auto& stat : all_processes())
        if (stat.parent == parent)
            children.push_back(stat);
    return children;
}

std::vector<ProcessStat> descendants_of(pid_t ancestor)
{
    if (ancestor == 0)
        ancestor = ::getpid();
    // One listing serves the whole walk, so /proc is not scanned again for each level.
    const std::vector<ProcessStat> processes = all_processes();
    std::vector<ProcessStat> found;
    std::vector<pid_t> parents { ancestor };
    // Each process found is queued as a parent in turn. With 20 and 21 below 10, and 30 below 21,
    // the result is 20, 21, 30.
    while (!parents.empty()) {
        const pid_t parent = parents.back();
        parents.pop_back();
        for (const auto& stat : processes) {
            if (stat.parent == parent) {
                found.push_back(stat);
                parents.push_back(stat.pid);
            }
        }
    }
    return found;
}

// The kernel cuts command names to 15 characters, so WebKitWebProcess appears without its last
// letter.
std::vector<pid_t> page_processes_of(pid_t ancestor)
{
    std::vector<pid_t> pids;
    for (const auto& process : descendants_of(ancestor))
        if (process.name.rfind("WebKitWebProces", 0) == 0 && process.state != 'Z')
            pids.push_back(process.pid);
    return pids;
}

bool has_zombie_children(pid_t parent)
{
    for (const auto& child : children_of(parent))
        if (child.state == 'Z')
            return true;
    return false;
}

// Comparing the parent also covers a pid that was reused by a process started elsewhere.
bool child_gone(pid_t pid)
{
    auto stat = read_process_stat(pid);
    return !stat || stat->parent != ::getpid();
}

namespace {

    // One "Name:   N kB" field of /proc/<pid>/status, in KiB; -1 when absent.
    long status_kib(pid_t pid, const std::string& field)
    {
        // The colon keeps a field from matching a longer name that begins the same way. For
        // "VmRSS:   1234 kB" atol skips the blanks, stops at the unit and gives 1234.
        std::istringstream status(read_file(proc_dir(pid) + "/status"));
        for (std::string line; std::getline(status, line);)
            if (line.rfind(field + ":", 0) == 0)
                return std::atol(line.c_str() + field.size() + 1);
        return -1;
    }

} // namespace

long resident_kib(pid_t pid) { return status_kib(pid, "VmRSS"); }

long peak_resident_kib(pid_t pid) { return status_kib(pid, "VmHWM"); }

void reset_peak_resident()
{
    // The temporary stream is flushed and closed at the end of this statement, so the request is
    // made before the function returns. A refusal is not reported.
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace test_support
