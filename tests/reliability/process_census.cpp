/*
 * Takes stock of one process from what the kernel shows under /proc, and compares two such
 * accounts. take_census runs the file-local readers one after another to fill a Census, whose
 * methods then work on the stored data alone. The readers sort descriptor targets and thread ids,
 * and the comparing methods depend on that order. An unreadable process raises no error: its lists
 * stay empty, and its thread count and resident size are -1.
 */
#include "process_census.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace reliability {

namespace {

    std::string proc_dir(pid_t pid)
    {
        return "/proc/" + std::to_string(pid == 0 ? ::getpid() : pid);
    }

    // Returns -1 for a folder that cannot be opened, which keeps it apart from an empty one. Names
    // with a leading dot, "." and ".." among them, are not counted.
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
        // -1 matches no descriptor number, so for another process nothing is left out.
        const int listing = self ? ::dirfd(dir) : -1;
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == listing)
                continue;
            char target[512];
            // readlink writes no terminator, so the string is built from the returned length, at
            // most 511 bytes. A failed read still adds an empty string, which keeps one element
            // per descriptor.
            ssize_t length = ::readlink((directory + "/" + entry->d_name).c_str(), target, sizeof target - 1);
            targets.emplace_back(target, length > 0 ? static_cast<std::size_t>(length) : 0);
        }
        ::closedir(dir);
        std::sort(targets.begin(), targets.end());
        return targets;
    }

    std::string first_line_of(const std::string& path)
    {
        std::ifstream in(path);
        std::string line;
        std::getline(in, line);
        return line;
    }

    // Threads whose name is the process's own name.
    std::vector<pid_t> unnamed_threads_of(const std::string& process_dir)
    {
        // This is the main thread's name, so the main thread is in the list too. A new thread
        // inherits its creator's name, so one started by a renamed worker is not.
        const std::string process_name = first_line_of(process_dir + "/comm");
        std::vector<pid_t> threads;
        DIR* dir = ::opendir((process_dir + "/task").c_str());
        if (!dir)
            return threads;
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.' && first_line_of(process_dir + "/task/" + entry->d_name + "/comm") == process_name)
                threads.push_back(static_cast<pid_t>(std::atol(entry->d_name)));
        ::closedir(dir);
        std::sort(threads.begin(), threads.end());
        return threads;
    }

    struct Stat {
        pid_t pid = 0;
        std::string name;
        char state = '\0';
        pid_t ppid = 0;
    };

    // "<pid> (<comm>) <state> <ppid> ..."; the name may itself hold spaces
    // and parentheses, so it ends at the last ')'.
    bool read_stat(const std::string& path, Stat& stat)
    {
        std::ifstream in(path);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto open = text.find('(');
        auto close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            return false;
        stat.pid = static_cast<pid_t>(std::atol(text.c_str()));
        // For "42 (a) b) S 7", open is 3 and close is 8: the name is the 4 characters "a) b", and
        // the rest yields state S and parent 7.
        stat.name = text.substr(open + 1, close - open - 1);
        std::istringstream rest(text.substr(close + 1));
        rest >> stat.state >> stat.ppid;
        return static_cast<bool>(rest);
    }

} // namespace

bool ChildInfo::is_web_engine() const
{
    // The kernel cuts command names to 15 characters, so WebKitWebProcess appears without its last
    // letter; a prefix match is not affected.
    return name.rfind("WebKit", 0) == 0;
}

std::vector<ChildInfo> children_of(pid_t parent)
{
    if (parent == 0)
        parent = ::getpid();
    std::vector<ChildInfo> children;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return children;
    while (const dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        Stat stat;
        // A process can end between the listing and this read; read_stat then fails and the entry
        // is skipped.
        if (read_stat(std::string("/proc/") + entry->d_name + "/stat", stat) && stat.ppid == parent)
            children.push_back({ stat.pid, stat.state, stat.name });
    }
    ::closedir(proc);
    return children;
}

int Census::zombies() const
{
    int count = 0;
    for (const auto& child : children)
        count += child.state == 'Z';
    return count;
}

std::vector<pid_t> Census::own_children() const
{
    std::vector<pid_t> pids;
    for (const auto& child : children)
        if (!child.is_web_engine())
            pids.push_back(child.pid);
    return pids;
}

int Census::own_descriptors() const
{
    int count = 0;
    // "pipe:[12]" and "/dev/null" count as own, and so does the empty target of a link that could
    // not be read.
    for (const auto& target : descriptor_targets)
        count += !(target.rfind("/memfd:", 0) == 0 || target.rfind("/proc/", 0) == 0 || target.rfind("/sys/", 0) == 0);
    return count;
}

int Census::unnamed_threads_since(const Census& earlier) const
{
    int born = 0;
    // The search needs the sorted list of `earlier`. With threads 10 and 12 then, and 10 and 15
    // now, the result is 1: ended threads are not subtracted.
    for (pid_t thread : unnamed_threads)
        born += !std::binary_search(earlier.unnamed_threads.begin(), earlier.unnamed_threads.end(), thread);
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
    return text.str();
}

std::string Census::descriptor_changes(const Census& later) const
{
    std::vector<std::string> gained, lost;
    // Repeats are matched one for one: "/dev/null" once here and three times in `later` gives
    // "+/dev/null" twice.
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

long resident_kib(pid_t pid)
{
    std::ifstream status(proc_dir(pid) + "/status");
    // The offset 6 skips "VmRSS:", then atol passes over blanks and stops at the unit: "VmRSS:
    // 5120 kB" gives 5120. A zombie has no such line, hence -1.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

Census take_census(pid_t pid)
{
    Census census;
    // The readings follow one another and are no single snapshot, so a process busy starting or
    // ending things can give figures that do not quite agree. Its own pid passed explicitly must
    // count as self too.
    census.descriptor_targets = descriptor_targets_of(proc_dir(pid) + "/fd", pid == 0 || pid == ::getpid());
    census.descriptors = static_cast<int>(census.descriptor_targets.size());
    census.threads = count_entries(proc_dir(pid) + "/task");
    census.unnamed_threads = unnamed_threads_of(proc_dir(pid));
    census.children = children_of(pid == 0 ? ::getpid() : pid);
    census.resident_kib = resident_kib(pid);
    return census;
}

char process_state(pid_t pid)
{
    // Here 0 does not mean this process: /proc has no entry 0, so the result is '\0'.
    Stat stat;
    if (!read_stat("/proc/" + std::to_string(pid) + "/stat", stat))
        return '\0';
    return stat.state;
}

} // namespace reliability
