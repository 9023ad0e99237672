#pragma once

// The main window's remembered size, position, maximised state and page zoom:
// a small key file in the application data folder.

#include "platform/window_state.h"

#include <filesystem>
#include <optional>
#include <string>

namespace kestrum_desktop {

inline constexpr const char* window_state_file_name = "window-state.ini";

struct LoadedWindowState {
    // Absent: the window opens with its defaults.
    std::optional<platform::WindowState> state;
    // Why the defaults are used, for the log; empty when the state was read.
    std::string note;
};

// Reads the state; a missing, unreadable or corrupt file gives no state and
// a note saying which. Never throws.
LoadedWindowState load_window_state(const std::filesystem::path& file);

// Writes the state atomically (a new file renamed over the old), creating
// the folder; an error text when that fails.
std::optional<std::string> save_window_state(const std::filesystem::path& file, const platform::WindowState& state);

} // namespace kestrum_desktop
