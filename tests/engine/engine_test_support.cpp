#include "engine_test_support.h"

namespace engine_test {

void install_fake_engine(const fs::path& destination)
{
    write_file(destination, read_file(fs::path(KESTRUM_ENGINE_FIXTURES) / "fake_engine.sh"), fs::perms(0755));
}

void make_fake_runtime(const fs::path& runtime)
{
    test_support::make_fake_runtime(runtime, read_file(fs::path(KESTRUM_ENGINE_FIXTURES) / "fake_engine.sh"));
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

void FakeUi::navigate(const url::Url& address, std::function<void()> once_shown)
{
    navigations.push_back(address.href());
    if (hold_shown)
        waiting_for_shown = std::move(once_shown);
    else if (once_shown)
        once_shown();
}

} // namespace engine_test
