/*
 * Opens the main window with its log in the test's folder, loads pages written to the served site,
 * and counts what the log says of them. A page has to be written before it is loaded, and the log
 * is read afresh for every count.
 */
#include "confined_window.h"

#include "support/files.h"
#include "window/window_insides.h"

#include <fstream>

namespace kestrum_test {

namespace {

    std::size_t occurrences(const std::string& text, const std::string& piece)
    {
        std::size_t count = 0;
        for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
            ++count;
        return count;
    }

} // namespace

void ConfinedWindow::open_window(const std::function<void(window::WindowSettings&)>& adjust)
{
    kestrum_desktop::EngineLaunch launch;
    launch.log_path = logs.path() / "desktop.log";
    // Put in place before the window opens, so that the window starts with this log path.
    t.shell().launch.replace(launch);
    t.open_main_window(adjust);
    ASSERT_TRUE(pump_until([&] { return window::insides(*t.main_window()).content_filter_ready(); }));
}

void ConfinedWindow::page(const std::string& name, const std::string& html)
{
    std::ofstream(site.path() / name) << "<!doctype html><meta charset=utf-8><body>" << html << "</body>";
}

std::string ConfinedWindow::workbench_url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(workbench.port()) + path;
}

void ConfinedWindow::load(const std::string& path)
{
    t.main_window()->navigate(*url::parse(workbench_url(path)));
    ASSERT_TRUE(t.wait_for_load());
}

std::string ConfinedWindow::log_text()
{
    return test_support::read_file(logs.path() / "desktop.log");
}

std::size_t ConfinedWindow::log_count(const std::string& line)
{
    // The bracket before and the newline after pin both ends, so a longer line that merely starts
    // with `line` is not counted.
    return occurrences(log_text(), "] " + line + "\n");
}

std::size_t ConfinedWindow::saved_count(const std::filesystem::path& path)
{
    return occurrences(log_text(), "] download saved " + path.string() + " (");
}

} // namespace kestrum_test
