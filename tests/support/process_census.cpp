/*
 * Takes a snapshot of a process from /proc and compares two such snapshots. take_census fills the
 * lists through the helpers below, which sort descriptor targets and threads; the comparing
 * methods rely on that order for their binary search and set differences. The figures come from
 * separate reads, so in a busy process they may disagree slightly with one another.
 */
#include "process_census.h"

#include "files.h"

#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <sstream>

namespace test_support {

namespace {

    // Gives -1 when the folder cannot be opened, which keeps a vanished process apart from an
    // empty folder. Names starting with a dot are not counted.
    int count_entries(const std::string& directory)
    {
        DIR* dir = ::opendir(directory.c_str());
        if (!dir)
            return -1;
        int count = 0;
        while (const dirent* entry = ::readdir(dir))
            count += entry->d_name[0] != '.';
        ::closedir(dir);
        return count;
    }

    // What each descriptor of the process points at. Listing this process's
    // own folder takes a descriptor of its own, which is left out.
    std::vector<std::string> descriptor_targets_of(const std::string& directory, bool self)
    {
        std::vector<std::string> targets;
        DIR* dir = ::opendir(directory.c_str());
        if (!dir)
            return targets;
        // Descriptor numbers are never negative, so -1 leaves nothing out when another process is
        // read.
        const int listing = self ? ::dirfd(dir) : -1;
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == listing)
                continue;
            char target[512];
            // readlink adds no terminator and cuts a target longer than 511 bytes, so the string
            // is built from the returned length. A failed read adds an empty target, which still
            // counts as a descriptor.
            ssize_t length = ::readlink((directory + "/" + entry->d_name).c_str(), target, sizeof target - 1);
            targets.emplace_back(target, length > 0 ? static_cast<std::size_t>(length) : 0);
        }
        ::closedir(dir);
        // descriptor_changes() needs sorted ranges. Equal targets are kept, so their number
        // matters too.
        std::sort(targets.begin(), targets.end());
        return targets;
    }

    std::string first_line_of(const std::string& path)
    {
        auto lines = read_lines(path);
        return lines.empty() ? std::string() : lines.front();
    }

    // Threads whose name is the process's own name.
    std::vector<pid_t> unnamed_threads_of(const std::string& process_dir)
    {
        // This is the main thread's name, so the main thread is in the list as well, as is a
        // thread that still has the name it inherited from it.
        const std::string process_name = first_line_of(process_dir + "/comm");
        std::vector<pid_t> threads;
        DIR* dir = ::opendir((process_dir + "/task").c_str());
        if (!dir)
            return threads;
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.' && first_line_of(process_dir + "/task/" + entry->d_name + "/comm") == process_name)
                threads.push_back(static_cast<pid_t>(std::atol(entry->d_name)));
        ::closedir(dir);
        // unnamed_threads_since() searches this list by bisection.
        std::sort(threads.begin(), threads.end());
        return threads;
    }

    std::vector<std::pair<pid_t, std::string>> named_threads_of(const std::string& process_dir)
    {
        std::vector<std::pair<pid_t, std::string>> threads;
        DIR* dir = ::opendir((process_dir + "/task").c_str());
        if (!dir)
            return threads;
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.')
                threads.emplace_back(static_cast<pid_t>(std::atol(entry->d_name)),
                    first_line_of(process_dir + "/task/" + entry->d_name + "/comm"));
        ::closedir(dir);
        std::sort(threads.begin(), threads.end());
        return threads;
    }

} // namespace

// Matches by prefix because the kernel cuts command names to 15 characters: WebKitWebProcess
// appears as WebKitWebProces.
bool is_web_engine_helper(const ProcessStat& process)
{
    // With the page sandbox, bubblewrap starts the page processes and the
    // D-Bus proxy in their stead.
    return process.name.rfind("WebKit", 0) == 0 || process.name == "bwrap";
}

int Census::zombies() const
{
    int count = 0;
    for (const auto& child : children)
        count += child.state == 'Z';
    return count;
}

// Zombies are included, since the name alone decides.
std::vector<pid_t> Census::own_children() const
{
    std::vector<pid_t> pids;
    for (const auto& child : children)
        if (!is_web_engine_helper(child))
            pids.push_back(child.pid);
    return pids;
}

// Targets "/memfd:a", "/proc/meminfo" and "pipe:[7]" give 1: only the pipe matches none of the
// prefixes.
int Census::own_descriptors() const
{
    int count = 0;
    for (const auto& target : descriptor_targets)
        count += !(target.rfind("/memfd:", 0) == 0 || target.rfind("/proc/", 0) == 0 || target.rfind("/sys/", 0) == 0);
    return count;
}

// Counts arrivals and does not subtract departures: ids 10 and 12 before, 12 and 15 now, give 1. A
// new thread that was given an old one's id is not counted.
int Census::unnamed_threads_since(const Census& earlier) const
{
    int born = 0;
    for (pid_t thread : unnamed_threads)
        born += !std::binary_search(earlier.unnamed_threads.begin(), earlier.unnamed_threads.end(), thread);
    return born;
}

int Census::pool_workers() const
{
    return static_cast<int>(std::count_if(named_threads.begin(), named_threads.end(),
        [](const auto& thread) { return thread.second.rfind("pool-", 0) == 0 && thread.second != "pool-spawner"; }));
}

// Earlier threads are matched by id alone, so one that already existed and has since taken this
// name is not counted.
int Census::threads_named_since(const Census& earlier, const std::string& name) const
{
    int born = 0;
    for (const auto& thread : named_threads)
        born += thread.second == name
            && std::none_of(earlier.named_threads.begin(), earlier.named_threads.end(),
                [&](const auto& before) { return before.first == thread.first; });
    return born;
}

std::string Census::describe() const
{
    std::ostringstream text;
    text << descriptors << " descriptors (" << own_descriptors() << " own), " << threads << " threads ("
         << unnamed_threads.size() << " unnamed), " << children.size() << " children (";
    for (const auto& child : children)
        text << ' ' << child.name << '[' << child.pid << "]:" << child.state;
    text << " ), " << zombies() << " zombies, " << resident_kib << " KiB resident";
    // A negative value marks a heap that was not measured, and is left out of the text.
    if (heap_in_use_kib >= 0)
        text << ", " << heap_in_use_kib << " KiB allocated";
    return text.str();
}

std::string Census::thread_names() const
{
    // The map orders the names, so the text does not depend on thread ids.
    std::map<std::string, int> counts;
    for (const auto& thread : named_threads)
        ++counts[thread.second];
    std::string text;
    for (const auto& [name, count] : counts) {
        text += (text.empty() ? "" : ", ") + name;
        if (count > 1)
            text += "×" + std::to_string(count);
    }
    return text;
}

std::string Census::descriptor_changes(const Census& later) const
{
    std::vector<std::string> gained, lost;
    // Repeated targets are matched one for one: two "pipe:[12]" before, and one with a
    // "socket:[34]" later, give " +socket:[34] -pipe:[12]". An unchanged list gives an empty
    // string.
    std::set_difference(later.descriptor_targets.begin(), later.descriptor_targets.end(), descriptor_targets.begin(),
        descriptor_targets.end(), std::back_inserter(gained));
    std::set_difference(descriptor_targets.begin(), descriptor_targets.end(), later.descriptor_targets.begin(),
        later.descriptor_targets.end(), std::back_inserter(lost));
    std::string text;
    for (const auto& target : gained)
        text += " +" + target;
    for (const auto& target : lost)
        text += " -" + target;
    return text;
}

Census take_census(pid_t pid)
{
    // Resolving 0 first lets a caller that passes this process's own pid get the same treatment
    // below.
    const pid_t who = pid == 0 ? ::getpid() : pid;
    Census census;
    census.descriptor_targets = descriptor_targets_of(proc_dir(who) + "/fd", who == ::getpid());
    // Taken from the list, so the descriptor used for listing is not counted. An unreadable folder
    // gives 0 here, whereas the thread count becomes -1.
    census.descriptors = static_cast<int>(census.descriptor_targets.size());
    census.threads = count_entries(proc_dir(who) + "/task");
    census.unnamed_threads = unnamed_threads_of(proc_dir(who));
    census.named_threads = named_threads_of(proc_dir(who));
    census.children = children_of(who);
    census.resident_kib = resident_kib(who);
    // mallinfo2 reports on the calling process alone, so for another pid the field keeps its -1.
    if (who == ::getpid()) {
        const struct mallinfo2 heap = ::mallinfo2();
        census.heap_in_use_kib = static_cast<long>((heap.uordblks + heap.hblkhd) / 1024);
    }
    return census;
}

} // namespace test_support
