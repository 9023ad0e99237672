#include "confinement_support.h"

#include "support/xdotool.h"
#include "window/window_insides.h"

#include <gtest/gtest.h>

// After gtest: X11's headers define None.
#include <gdk/gdkx.h>

#include <fstream>

namespace kestrum_test {

namespace {

    // -u turns off Python's output buffering, so that the port the script prints is not held back
    // in a buffer.
    std::vector<std::string> fixture_command(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv { "python3", "-u", KESTRUM_HOSTILE_WORKBENCH };
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }

} // namespace

FixtureServer::FixtureServer(const std::vector<std::string>& args) : PortServer(fixture_command(args)) {}

// Relies on dir_ being declared before server_: the directory exists when its path is passed on,
// and it outlives the server on destruction.
RecordingListener::RecordingListener(const std::string& host)
    : server_({ "record", host, (dir_.path() / "requests").string() })
{
}

// Reads the file afresh on each call; before it exists the list is simply empty.
std::vector<std::string> RecordingListener::requests() const
{
    std::vector<std::string> lines;
    std::ifstream in(dir_.path() / "requests");
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void click_web_view(WebKitWebView* web_view, double x, double y, guint button)
{
    // Through the X server (XTEST), as a user's click arrives.
    GtkWidget* widget = GTK_WIDGET(web_view);
    gtk_window_present(GTK_WINDOW(gtk_widget_get_toplevel(widget)));
    pump_for(std::chrono::milliseconds(100));
    int origin_x = 0, origin_y = 0;
    gdk_window_get_origin(gtk_widget_get_window(widget), &origin_x, &origin_y);
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    if (gtk_widget_get_has_window(widget) == FALSE) {
        origin_x += allocation.x;
        origin_y += allocation.y;
    }
    // No --sync: with the pointer already there xdotool waits about 15 s
    // for a move that never comes. The server takes the move before the
    // click, so the click lands there all the same.
    const std::vector<std::string> click = { "mousemove", std::to_string(origin_x + static_cast<int>(x)),
        std::to_string(origin_y + static_cast<int>(y)), "click", std::to_string(button) };
    // Keep the loop running while xdotool works: the window must answer.
    const test_support::Xdotool xdotool({}, [] { pump_for(std::chrono::milliseconds(5)); });
    ASSERT_TRUE(xdotool.succeeds(click)) << "xdotool did not click";
    // xdotool's requests are done when it has ended; a round trip brings
    // what they made of the pointer to this window before it is pumped.
    gdk_display_sync(gtk_widget_get_display(widget));
    pump_for(std::chrono::milliseconds(50));
}

std::optional<std::pair<double, double>> element_centre(TestApp& t, const std::string& id)
{
    std::string answer = t.eval("(() => { const e = document.getElementById(" + js_string(id)
        + "); if (!e) return ''; const r = e.getBoundingClientRect();"
          " return (r.left + r.width / 2) + ',' + (r.top + r.height / 2); })()");
    // The result arrives in quotes, so a missing element gives just the two quote characters.
    // "120.5,48" becomes 120.5 and 48.
    if (answer.size() < 3)
        return std::nullopt;
    std::string text = answer.substr(1, answer.size() - 2);
    auto comma = text.find(',');
    if (comma == std::string::npos)
        return std::nullopt;
    return std::make_pair(std::stod(text.substr(0, comma)), std::stod(text.substr(comma + 1)));
}

bool click_element(TestApp& t, const std::string& id, guint button)
{
    auto centre = element_centre(t, id);
    if (!centre)
        return false;
    click_web_view(window::insides(*t.main_window()).web_view, centre->first, centre->second, button);
    return true;
}

bool type_into(GtkWindow* window, const std::vector<std::string>& keys)
{
    unsigned long xid = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window)));
    // No window manager here: xdotool sets the focus itself.
    bool ok = test_support::Xdotool({}, [] { pump_for(5ms); }).keys(xid, keys, { .window_manager = false, .delay = std::chrono::milliseconds(40) });
    pump_for(150ms);
    return ok;
}

void AnsweringChooser::choose(GtkWindow*, const std::filesystem::path& folder, const std::string& suggested_name,
    window::SaveLocationAnswer answer)
{
    ++asked;
    last_name = suggested_name;
    last_folder = folder;
    pending_ = std::move(answer);
    if (!hold)
        release();
}

void AnsweringChooser::release()
{
    if (!pending_)
        return;
    auto answer = std::move(pending_);
    pending_ = nullptr;
    // Later, as a dialog would.
    auto* boxed = new std::pair<window::SaveLocationAnswer, std::optional<std::filesystem::path>>(std::move(answer), answer_);
    g_idle_add_full(G_PRIORITY_DEFAULT,
        [](gpointer data) noexcept -> gboolean {
            auto* job = static_cast<std::pair<window::SaveLocationAnswer, std::optional<std::filesystem::path>>*>(data);
            job->first(job->second);
            return G_SOURCE_REMOVE;
        },
        boxed,
        [](gpointer data) noexcept {
            delete static_cast<std::pair<window::SaveLocationAnswer, std::optional<std::filesystem::path>>*>(data);
        });
}

} // namespace kestrum_test
