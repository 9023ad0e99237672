#include "engine_test_support.h"

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace engine_test {

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "kestrum-engine-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

ScopedEnv::~ScopedEnv()
{
    for (const auto& [name, value] : saved_) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

void ScopedEnv::remember(const std::string& name)
{
    if (saved_.count(name))
        return;
    const char* value = std::getenv(name.c_str());
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
}

void ScopedEnv::set(const std::string& name, const std::string& value)
{
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnv::unset(const std::string& name)
{
    remember(name);
    ::unsetenv(name.c_str());
}

void write_file(const fs::path& path, const std::string& content, fs::perms perms)
{
    fs::create_directories(path.parent_path());
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
    }
    fs::permissions(path, perms);
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void install_fake_engine(const fs::path& destination)
{
    write_file(destination, read_file(fs::path(KESTRUM_ENGINE_FIXTURES) / "fake_engine.sh"), fs::perms(0755));
}

void make_fake_runtime(const fs::path& runtime)
{
    install_fake_engine(runtime / "python/bin/python3");
    write_file(runtime / "node/node", "", fs::perms(0755));
    fs::create_directories(runtime / "agents");
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::vector<std::string> shell_log_messages(const fs::path& log_path)
{
    std::vector<std::string> messages;
    std::istringstream lines(read_file(log_path));
    const std::string prefix = "[desktop ";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) != 0)
            continue;
        auto close = line.find("] ", prefix.size());
        std::string seconds = line.substr(prefix.size(), close - prefix.size());
        if (close == std::string::npos || seconds.empty() || seconds.find_first_not_of("0123456789") != std::string::npos)
            continue;
        messages.push_back(line.substr(close + 2));
    }
    return messages;
}

bool process_ended(pid_t pid)
{
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return true;
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    auto close = stat.rfind(')');
    return close == std::string::npos || (close + 2 < stat.size() && stat[close + 2] == 'Z');
}

platform::PathService path_service_with_executable(const fs::path& executable)
{
    platform::PathService paths("app.kestrum.desktop", "Kestrum");
    paths.set_executable_path(executable);
    return paths;
}

void FakeUi::push_splash_state(const std::string& kind, const std::string& text, const std::string& detail)
{
    pushes.push_back({ kind, text, detail });
}

void FakeUi::navigate(const url::Url& address)
{
    navigations.push_back(address.href());
}

} // namespace engine_test
