#pragma once

// Pieces for the confinement tests: the hostile workbench and recording
// listeners (tests/gui/fixtures/hostile_workbench.py), clicks that WebKit
// takes for the user's, and a save dialog that answers by itself.

#include "harness.h"
#include "support/temp_dir.h"
#include "window/downloads/save_location_chooser.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrum_test {

// One run of hostile_workbench.py; the port it printed.
class FixtureServer : public PortServer {
public:
    explicit FixtureServer(const std::vector<std::string>& args);
};

// A listener on `host` that writes one line per request it gets.
class RecordingListener {
public:
    explicit RecordingListener(const std::string& host);
    int port() const { return server_.port(); }
    std::vector<std::string> requests() const;

private:
    test_support::TempDir dir_;
    FixtureServer server_;
};

// A primary-button click (or a right click) at (x, y) of the web view, in
// CSS pixels, delivered as a real input event.
void click_web_view(WebKitWebView* web_view, double x, double y, guint button = 1);
// The centre of the element with `id` in the page, in CSS pixels.
std::optional<std::pair<double, double>> element_centre(TestApp& t, const std::string& id);
// Clicks the element with `id`; false when it is not on the page.
bool click_element(TestApp& t, const std::string& id, guint button = 1);

// Types `keys` (xdotool key syntax) into `window` as real key presses.
bool type_into(GtkWindow* window, const std::vector<std::string>& keys);

// Answers the save dialog at once: with `answer`, or cancels when it is
// empty; counts the questions and remembers the last suggested name.
class AnsweringChooser : public window::SaveLocationChooser {
public:
    explicit AnsweringChooser(std::optional<std::filesystem::path> answer) : answer_(std::move(answer)) {}
    void choose(GtkWindow*, const std::filesystem::path& folder, const std::string& suggested_name,
        window::SaveLocationAnswer answer) override;

    int asked = 0;
    std::string last_name;
    std::filesystem::path last_folder;
    // When set, the answer waits until the test calls release().
    bool hold = false;
    void release();

private:
    std::optional<std::filesystem::path> answer_;
    window::SaveLocationAnswer pending_;
};

} // namespace kestrum_test
