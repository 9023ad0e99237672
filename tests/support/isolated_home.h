#pragma once

// A temporary stand-in for the user's machine, so that what a test starts
// never reads or writes the real home: bin/ first on PATH (before /usr/bin
// and /bin only), home/ as HOME, data/ as XDG_DATA_HOME, no KESTRUM_RUNTIME,
// and APPDIR naming the empty app-image/, so that engine discovery sees only
// what the test puts there: without it the program would look for its
// built-in runtime in /usr/lib/Kestrum, which a package test or an engine
// installed meanwhile fills. The environment is put back when it is dropped.

#include "env_guard.h"
#include "temp_dir.h"

#include <filesystem>

namespace test_support {

class IsolatedHome {
public:
    IsolatedHome();

    const std::filesystem::path& root() const { return root_.path(); }
    std::filesystem::path bin() const { return root() / "bin"; }
    std::filesystem::path home() const { return root() / "home"; }
    std::filesystem::path data_home() const { return root() / "data"; }
    // Where the program looks for its built-in runtime: the runtime would be
    // app-image/usr/lib/Kestrum/runtime, and nothing is there.
    std::filesystem::path app_image() const { return root() / "app-image"; }
    // The program's data folder and its diagnostic log below data_home().
    std::filesystem::path app_data_dir() const { return data_home() / "app.kestrum.desktop"; }
    std::filesystem::path log_path() const { return app_data_dir() / "logs/desktop.log"; }

private:
    TempDir root_;

public:
    // Declared after the folder, so that it is put back before the folder goes.
    EnvGuard env;
};

} // namespace test_support
