#include "shell/window_state_file.h"

#include "platform/gtk/glib_holders.h"

#include <glib.h>

#include <cmath>
#include <system_error>

namespace kestrum_desktop {

namespace {

    constexpr const char* group = "window";
    // Larger than any screen; a bigger number is damage, not a window.
    constexpr int largest_side = 100000;

    using KeyFileHolder = platform::RefHolder<GKeyFile, g_key_file_ref, g_key_file_unref>;

    struct Corrupt {
        std::string what;
    };

    int read_int(GKeyFile* file, const char* key, int low, int high)
    {
        platform::ErrorHolder error;
        int value = g_key_file_get_integer(file, group, key, error.out());
        if (error)
            throw Corrupt { error.message() };
        if (value < low || value > high)
            throw Corrupt { std::string(key) + " out of range" };
        return value;
    }

    bool has_key(GKeyFile* file, const char* key) { return g_key_file_has_key(file, group, key, nullptr); }

    platform::WindowState parse(GKeyFile* file)
    {
        platform::WindowState state;
        state.width = read_int(file, "width", 1, largest_side);
        state.height = read_int(file, "height", 1, largest_side);
        if (has_key(file, "x") || has_key(file, "y"))
            state.position = platform::WindowPosition { read_int(file, "x", -largest_side, largest_side),
                read_int(file, "y", -largest_side, largest_side) };
        if (has_key(file, "maximized")) {
            platform::ErrorHolder error;
            state.maximized = g_key_file_get_boolean(file, group, "maximized", error.out());
            if (error)
                throw Corrupt { error.message() };
        }
        if (has_key(file, "zoom")) {
            platform::ErrorHolder error;
            double zoom = g_key_file_get_double(file, group, "zoom", error.out());
            if (error || !std::isfinite(zoom) || zoom <= 0)
                throw Corrupt { "zoom is not a zoom level" };
            state.zoom = platform::clamp_zoom(zoom);
        }
        return state;
    }

} // namespace

LoadedWindowState load_window_state(const std::filesystem::path& file)
{
    gchar* raw = nullptr;
    gsize length = 0;
    platform::ErrorHolder error;
    bool read = g_file_get_contents(file.c_str(), &raw, &length, error.out());
    platform::GCharHolder contents(raw);
    if (!read) {
        if (g_error_matches(*error.out(), G_FILE_ERROR, G_FILE_ERROR_NOENT))
            return { std::nullopt, "window state: none saved, using defaults" };
        return { std::nullopt, "window state: unreadable (" + error.message() + "), using defaults" };
    }
    auto key_file = KeyFileHolder::adopt(g_key_file_new());
    platform::ErrorHolder parse_error;
    if (!g_key_file_load_from_data(key_file.get(), contents.get(), length, G_KEY_FILE_NONE, parse_error.out()))
        return { std::nullopt, "window state: corrupt (" + parse_error.message() + "), using defaults" };
    try {
        return { parse(key_file.get()), {} };
    } catch (const Corrupt& corrupt) {
        return { std::nullopt, "window state: corrupt (" + corrupt.what + "), using defaults" };
    }
}

std::optional<std::string> save_window_state(const std::filesystem::path& file, const platform::WindowState& state)
{
    auto key_file = KeyFileHolder::adopt(g_key_file_new());
    g_key_file_set_integer(key_file.get(), group, "width", state.width);
    g_key_file_set_integer(key_file.get(), group, "height", state.height);
    if (state.position) {
        g_key_file_set_integer(key_file.get(), group, "x", state.position->x);
        g_key_file_set_integer(key_file.get(), group, "y", state.position->y);
    }
    g_key_file_set_boolean(key_file.get(), group, "maximized", state.maximized);
    g_key_file_set_double(key_file.get(), group, "zoom", state.zoom);

    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    gsize length = 0;
    platform::GCharHolder data(g_key_file_to_data(key_file.get(), &length, nullptr));
    platform::ErrorHolder error;
    // A temporary file renamed over the old one: a crash leaves one or the other.
    if (!g_file_set_contents(file.c_str(), data.get(), static_cast<gssize>(length), error.out()))
        return error.message();
    return std::nullopt;
}

} // namespace kestrum_desktop
