#include "engine_bed.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace reliability {

Environment::~Environment()
{
    for (const auto& [name, value] : saved_) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

void Environment::remember(const std::string& name)
{
    if (saved_.count(name))
        return;
    const char* value = std::getenv(name.c_str());
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
}

void Environment::set(const std::string& name, const std::string& value)
{
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
}

void Environment::unset(const std::string& name)
{
    remember(name);
    ::unsetenv(name.c_str());
}

ScratchDir::ScratchDir()
{
    std::string pattern = (fs::temp_directory_path() / "kestrum-reliability-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_text(const fs::path& path, const std::string& text, fs::perms perms)
{
    fs::create_directories(path.parent_path());
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    fs::permissions(path, perms);
}

fs::path fixture(const std::string& name)
{
    return fs::path(RELIABILITY_FIXTURES) / name;
}

const std::vector<std::string>& LogReader::messages()
{
    struct stat info {};
    std::uintmax_t size = ::stat(path_.c_str(), &info) == 0 ? static_cast<std::uintmax_t>(info.st_size) : 0;
    if (size == size_)
        return messages_;
    size_ = size;
    messages_.clear();
    std::istringstream lines(read_text(path_));
    const std::string prefix = "[desktop ";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) != 0)
            continue;
        auto close = line.find("] ", prefix.size());
        if (close != std::string::npos)
            messages_.push_back(line.substr(close + 2));
    }
    return messages_;
}

std::size_t LogReader::count(const std::string& prefix)
{
    std::size_t found = 0;
    for (const auto& message : messages())
        found += message.rfind(prefix, 0) == 0;
    return found;
}

bool LogReader::has(const std::string& message)
{
    for (const auto& line : messages())
        if (line == message)
            return true;
    return false;
}

EngineBed::EngineBed(const std::string& engine_fixture)
{
    fs::create_directories(bin());
    fs::create_directories(home());
    fs::create_directories(state());
    fs::create_directories(data_home());
    write_text(bin() / "kestrum", read_text(fixture(engine_fixture)), fs::perms(0755));
    write_text(state() / "events", "");

    env.unset("KESTRUM_RUNTIME");
    env.unset("APPDIR");
    env.set("PATH", bin().string() + ":/usr/bin:/bin");
    env.set("HOME", home().string());
    env.set("XDG_DATA_HOME", data_home().string());
    env.set("RELIABILITY_STATE", state().string());
}

std::vector<std::string> EngineBed::events() const
{
    std::vector<std::string> lines;
    std::istringstream text(read_text(state() / "events"));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> EngineBed::events_after(const std::string& prefix) const
{
    std::vector<std::string> found;
    for (const auto& event : events())
        if (event.rfind(prefix, 0) == 0)
            found.push_back(event.substr(prefix.size()));
    return found;
}

} // namespace reliability
