#pragma once

// The fixture of the confinement and download tests: the main window on the
// pages of a hostile workbench on 127.0.0.1, its log in a folder of the
// test's, a home of its own, and a proxy in the environment that it must
// never use.

#include "confinement_support.h"
#include "harness.h"

#include "support/env_guard.h"
#include "support/stub_opener.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace kestrum_test {

class ConfinedWindow : public ::testing::Test {
protected:
    void SetUp() override { open_window(); }

    // Opens the main window, its settings changed by `adjust` if given, once
    // its request filter is in place.
    void open_window(const std::function<void(window::WindowSettings&)>& adjust = {});
    // Puts the workbench page `name` with `html` for its body on the site.
    void page(const std::string& name, const std::string& html);
    std::string workbench_url(const std::string& path) const;
    // Shows the workbench's `path` and waits for its load.
    void load(const std::string& path);

    std::string log_text();
    // How many lines of the log are `line`.
    std::size_t log_count(const std::string& line);
    // "download saved <path> (what was checked...)" lines for `path`.
    std::size_t saved_count(const std::filesystem::path& path);

    // Set before the window is made: it must never use them.
    RecordingListener proxy { "127.0.0.1" };
    test_support::EnvGuard http_proxy { "http_proxy", "http://127.0.0.1:" + std::to_string(proxy.port()) };
    test_support::EnvGuard https_proxy { "https_proxy", "http://127.0.0.1:" + std::to_string(proxy.port()) };
    test_support::EnvGuard no_proxy { "no_proxy", "" };
    test_support::TempDir home;
    test_support::EnvGuard home_env { "HOME", home.path().string() };
    test_support::EnvGuard data_env { "XDG_DATA_HOME", (home.path() / "data").string() };
    test_support::EnvGuard cache_env { "XDG_CACHE_HOME", (home.path() / "cache").string() };
    test_support::TempDir site;
    test_support::TempDir logs;
    FixtureServer workbench { { "serve", site.path().string() } };
    test_support::StubOpener opener;
    TestApp t;
};

} // namespace kestrum_test
