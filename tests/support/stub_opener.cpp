#include "stub_opener.h"

#include "files.h"

#include <algorithm>
#include <cstdlib>

namespace fs = std::filesystem;

namespace test_support {

namespace {

    // Single quotes for the shell; the paths are the test's own temporary
    // folders and hold no quote.
    std::string quoted(const fs::path& path)
    {
        return "'" + path.string() + "'";
    }

} // namespace

StubOpener::StubOpener(std::chrono::seconds linger)
{
    fs::create_directories(calls_dir());
    // One file a call, named by the time of the call so that the names sort
    // in call order; the arguments end with a NUL each, so that any text,
    // line ends and empty arguments included, comes back as it was given.
    // The file gets its name only once it is complete.
    std::string script = "#!/bin/sh\n"
                         "call=" + quoted(calls_dir()) + "/call.$(date +%s%N).$$\n"
                         "printf '%s\\0' \"$@\" > \"$call.part\"\n"
                         "mv \"$call.part\" \"$call\"\n";
    if (linger.count() > 0)
        script += "exec sleep " + std::to_string(linger.count()) + "\n";
    write_file(bin() / "xdg-open", script, fs::perms(0755));

    const char* path = std::getenv("PATH");
    env_.set("PATH", bin().string() + (path && *path ? ":" + std::string(path) : ""));
}

std::vector<StubOpener::Call> StubOpener::calls() const
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(calls_dir(), ec)) {
        const std::string name = item.path().filename().string();
        if (name.rfind("call.", 0) == 0 && !name.ends_with(".part"))
            files.push_back(item.path());
    }
    std::sort(files.begin(), files.end());

    std::vector<Call> found;
    for (const auto& file : files) {
        Call call;
        call.pid = static_cast<pid_t>(std::atol(file.extension().string().c_str() + 1));
        const std::string text = read_file(file);
        for (std::size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
            call.arguments.push_back(text.substr(start, end - start));
        found.push_back(std::move(call));
    }
    return found;
}

std::vector<std::vector<std::string>> StubOpener::argument_lists() const
{
    std::vector<std::vector<std::string>> lists;
    for (auto& call : calls())
        lists.push_back(std::move(call.arguments));
    return lists;
}

std::vector<std::string> StubOpener::opened() const
{
    std::vector<std::string> targets;
    for (const auto& arguments : argument_lists()) {
        if (arguments.size() == 1) {
            targets.push_back(arguments.front());
            continue;
        }
        std::string all = "(" + std::to_string(arguments.size()) + " arguments)";
        for (const auto& argument : arguments)
            all += " " + argument;
        targets.push_back(all);
    }
    return targets;
}

void StubOpener::forget_calls()
{
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(calls_dir(), ec))
        fs::remove(item.path(), ec);
}

} // namespace test_support
