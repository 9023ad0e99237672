#pragma once

// The main window's remembered size, position, maximised state and page zoom:
// a small key file in the application data folder.

#include "window/chrome/window_state.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace kestrum_desktop {

inline constexpr const char* window_state_file_name = "window-state.ini";
// A saved state is about a hundred bytes; anything past this is not one.
inline constexpr std::size_t window_state_size_cap = 4096;

struct LoadedWindowState {
    // Absent: the window opens with its defaults.
    std::optional<window::WindowState> state;
    // Why the defaults are used, for the log; empty when the state was read.
    std::string note;
};

// Reads the state without waiting: only a regular file (not through a link)
// of at most `window_state_size_cap` bytes is read. A missing, unreadable,
// other or oversized file, or a corrupt one, gives no state and a note
// saying which. Never throws.
LoadedWindowState load_window_state(const std::filesystem::path& file);

// Writes the state atomically (a new file renamed over the old), creating
// the folder; an error text when that fails.
std::optional<std::string> save_window_state(const std::filesystem::path& file, const window::WindowState& state);

} // namespace kestrum_desktop
