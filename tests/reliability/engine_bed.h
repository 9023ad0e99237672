#pragma once

// A private world for one fixture engine: an isolated home (bin/, home/,
// data/ as XDG_DATA_HOME, so the diagnostic log lands there) with the fixture
// installed as bin/kestrum, and state/, where the fixture engines report
// what happens to them. The environment is restored when the bed goes.

#include "support/event_file.h"
#include "support/isolated_home.h"

#include <filesystem>
#include <string>

namespace reliability {

namespace fs = std::filesystem;

// A fixture of tests/reliability/fixtures.
fs::path fixture(const std::string& name);

// Installs the fixture server `engine_fixture` as the executable
// `destination`, with the module the fixture servers share beside it.
void install_engine(const std::string& engine_fixture, const fs::path& destination);

// Makes a built-in runtime in `runtime`: `python_fixture` as its
// interpreter, which runs the server `engine_fixture` installed beside it
// as engine.py, an empty node and an agents folder.
void make_runtime(const fs::path& runtime, const std::string& python_fixture, const std::string& engine_fixture);

class EngineBed : public test_support::IsolatedHome {
public:
    // Installs `engine_fixture` as bin/kestrum and points RELIABILITY_STATE
    // at state/; no KESTRUM_RUNTIME and no runtime in the home's app-image/,
    // so discovery finds bin/kestrum.
    explicit EngineBed(const std::string& engine_fixture);

    fs::path state() const { return root() / "state"; }
    // The engines' reports, one line each, in "state/events".
    const test_support::EventFile& events() const { return events_; }

private:
    test_support::EventFile events_ { state() / "events" };
};

} // namespace reliability
