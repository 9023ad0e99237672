#pragma once

// Helpers shared by tests that start real child processes: scratch folders,
// environment changes that are undone, and a view of this process's children
// as /proc shows them.

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

// A fresh folder under the system's temporary directory, removed when dropped.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = "/tmp/kestrum-test-XXXXXX";
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Sets and unsets environment variables, restoring every touched one when dropped.
class EnvGuard {
public:
    EnvGuard() = default;
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;
    ~EnvGuard()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }

    void set(const std::string& name, const std::string& value)
    {
        save(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& name)
    {
        save(name);
        ::unsetenv(name.c_str());
    }

private:
    void save(const std::string& name)
    {
        const char* old = ::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& content, mode_t mode = 0644)
{
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
    }
    ::chmod(path.c_str(), mode);
}

// Polls `done` every 10 ms until it holds or `bound` has passed.
template<typename Condition>
bool eventually(Condition done, std::chrono::milliseconds bound = std::chrono::seconds(5))
{
    auto give_up = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= give_up)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

struct ProcessEntry {
    pid_t pid = 0;
    char state = '?';
    pid_t parent = 0;
};

// The state and parent of `pid` from /proc/<pid>/stat, if it still exists.
inline std::optional<ProcessEntry> process_entry(pid_t pid)
{
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    auto name_end = stat.rfind(')');
    if (name_end == std::string::npos)
        return std::nullopt;
    std::istringstream rest(stat.substr(name_end + 1));
    ProcessEntry entry;
    entry.pid = pid;
    rest >> entry.state >> entry.parent;
    if (!rest)
        return std::nullopt;
    return entry;
}

// Every process whose parent is this test process.
inline std::vector<ProcessEntry> children_of_this_process()
{
    std::vector<ProcessEntry> children;
    std::error_code ec;
    for (const auto& item : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = item.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        auto entry = process_entry(static_cast<pid_t>(std::stol(name)));
        if (entry && entry->parent == ::getpid())
            children.push_back(*entry);
    }
    return children;
}

inline bool has_zombie_children()
{
    for (const auto& child : children_of_this_process())
        if (child.state == 'Z')
            return true;
    return false;
}

// True once `pid` is no longer a child of this process, running or zombie.
inline bool child_gone(pid_t pid)
{
    auto entry = process_entry(pid);
    return !entry || entry->parent != ::getpid();
}

} // namespace test_support
