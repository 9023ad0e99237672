#pragma once

// A private world for one engine: a temporary root with bin/ (the fixture
// engine installed as the `kestrum` command), home/, data/ (XDG_DATA_HOME, so
// the diagnostic log lands there) and state/ (where the fixture engines
// report what happens to them). The environment is restored when the bed goes.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace reliability {

namespace fs = std::filesystem;

// Sets and unsets variables; puts the old values back when dropped.
class Environment {
public:
    Environment() = default;
    ~Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    void set(const std::string& name, const std::string& value);
    void unset(const std::string& name);

private:
    void remember(const std::string& name);
    std::map<std::string, std::optional<std::string>> saved_;
};

// A fresh folder, removed with everything in it when dropped.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The text of a file, empty when it cannot be read.
std::string read_text(const fs::path& path);
void write_text(const fs::path& path, const std::string& text, fs::perms perms = fs::perms(0644));
// A fixture of tests/reliability/fixtures.
fs::path fixture(const std::string& name);

// The shell's own messages in a diagnostic log ("[desktop <seconds>] <message>"),
// read again only when the file has grown.
class LogReader {
public:
    explicit LogReader(fs::path path) : path_(std::move(path)) {}
    const std::vector<std::string>& messages();
    // Messages that begin with `prefix`.
    std::size_t count(const std::string& prefix);
    bool has(const std::string& message);
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
    std::uintmax_t size_ = static_cast<std::uintmax_t>(-1);
    std::vector<std::string> messages_;
};

class EngineBed {
public:
    // Installs `engine_fixture` as bin/kestrum and points the environment at
    // the bed: PATH=bin:/usr/bin:/bin, HOME, XDG_DATA_HOME, RELIABILITY_STATE;
    // no KESTRUM_RUNTIME and no APPDIR, so discovery finds bin/kestrum.
    explicit EngineBed(const std::string& engine_fixture);

    const fs::path& root() const { return dir_.path(); }
    fs::path bin() const { return root() / "bin"; }
    fs::path home() const { return root() / "home"; }
    fs::path state() const { return root() / "state"; }
    fs::path data_home() const { return root() / "data"; }
    fs::path log_path() const { return data_home() / "app.kestrum.desktop/logs/desktop.log"; }

    // The engines' reports, one line each, in "state/events".
    std::vector<std::string> events() const;
    // Events that begin with `prefix`, with the prefix cut off.
    std::vector<std::string> events_after(const std::string& prefix) const;

    Environment env;

private:
    ScratchDir dir_;
};

} // namespace reliability
