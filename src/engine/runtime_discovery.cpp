#include "engine/runtime_discovery.h"

#include "log/log.h"

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace kestrum_desktop {

namespace {

    using EnvPairs = std::vector<std::pair<std::string, std::string>>;

    // Set on every engine child, whichever engine is found.
    EnvPairs base_environment()
    {
        return {
            { "KESTRUM_AGENT_NAME", "desktop" },
            { "PYTHONUTF8", "1" },
            { "PYTHONIOENCODING", "utf-8" },
            { "PYTHONUNBUFFERED", "1" },
        };
    }

    // A regular file once symbolic links are followed; permissions are not
    // looked at.
    bool is_regular_file_followed(const fs::path& path)
    {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    }

    std::optional<std::string> environment_value(const char* name)
    {
        if (const char* value = std::getenv(name))
            return std::string(value);
        return std::nullopt;
    }

    // The entries of a search-path value, split at ':' with empty entries kept.
    std::vector<std::string> split_search_path(const std::string& value)
    {
        std::vector<std::string> entries;
        std::string::size_type start = 0;
        for (;;) {
            auto colon = value.find(':', start);
            entries.push_back(value.substr(start, colon - start));
            if (colon == std::string::npos)
                return entries;
            start = colon + 1;
        }
    }

    fs::path interpreter_in(const fs::path& runtime)
    {
        return runtime / "python" / "bin" / "python3";
    }

    fs::path node_in(const fs::path& runtime)
    {
        return runtime / "node" / "node";
    }

    // The runtime directory to use: KESTRUM_RUNTIME when it is set at all,
    // else the resource directory's "runtime" when it holds an interpreter.
    std::optional<fs::path> choose_runtime(const platform::PathService& paths)
    {
        if (auto chosen = environment_value("KESTRUM_RUNTIME"))
            return fs::path(*chosen);
        if (auto resources = paths.resource_dir()) {
            fs::path candidate = *resources / "runtime";
            if (is_regular_file_followed(interpreter_in(candidate)))
                return candidate;
        }
        return std::nullopt;
    }

    LaunchDiscovery builtin_launch(const fs::path& runtime, EnvPairs env, const fs::path& log_path)
    {
        if (!is_regular_file_followed(interpreter_in(runtime)) || !is_regular_file_followed(node_in(runtime)))
            return DiscoveryFailure { "内置运行时不完整：" + path_to_text(runtime) };

        // The runtime's own programs come first on the children's search path.
        std::vector<std::string> entries = { (runtime / "node").native(), (runtime / "python" / "bin").native() };
        if (auto inherited = environment_value("PATH"))
            for (auto& entry : split_search_path(*inherited))
                entries.push_back(std::move(entry));
        std::string joined;
        for (const auto& entry : entries) {
            if (entry.find(':') != std::string::npos)
                return DiscoveryFailure { "path segment contains separator `:`" };
            if (&entry != &entries.front())
                joined += ':';
            joined += entry;
        }

        // Paths go to the engine as the bytes they are, so that a folder
        // whose name is not UTF-8 is still the folder it names.
        env.emplace_back("PATH", joined);
        env.emplace_back("KR_NODE", node_in(runtime).native());
        env.emplace_back("KESTRUM_AGENTS_DIR", (runtime / "agents").native());
        env.emplace_back("PYTHONDONTWRITEBYTECODE", "1");
        env.emplace_back("PYTHONNOUSERSITE", "1");
        return EngineLaunch { interpreter_in(runtime), { "-m", "kestrum_cli" }, std::move(env), log_path, true };
    }

    std::vector<fs::path> command_search_directories()
    {
        std::vector<fs::path> directories;
        if (auto path = environment_value("PATH"))
            for (auto& entry : split_search_path(*path))
                directories.emplace_back(std::move(entry));
        if (auto home = environment_value("HOME"))
            directories.push_back(fs::path(*home) / ".local" / "bin");
        directories.emplace_back("/opt/homebrew/bin");
        directories.emplace_back("/usr/local/bin");
        return directories;
    }

    std::optional<fs::path> find_installed_command()
    {
        for (const auto& directory : command_search_directories()) {
            fs::path candidate = directory / "kestrum";
            if (is_regular_file_followed(candidate))
                return candidate;
        }
        return std::nullopt;
    }

} // namespace

LaunchDiscovery discover_launch(const fs::path& log_path, const platform::PathService& paths)
{
    EnvPairs env = base_environment();
    if (auto runtime = choose_runtime(paths))
        return builtin_launch(*runtime, std::move(env), log_path);
    if (auto command = find_installed_command())
        return EngineLaunch { *command, {}, std::move(env), log_path, false };
    return DiscoveryFailure { "没有找到内置运行时，也没有找到 kestrum 命令。请重新安装 Kestrum。" };
}

} // namespace kestrum_desktop
