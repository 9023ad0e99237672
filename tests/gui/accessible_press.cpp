// accessible_press PID NAME
//
// Presses an element of a running program's page through the accessibility
// bus, as a screen reader does: in the program whose process id is PID, the
// first element named NAME inside a web document that has an action gets
// its first action done ("jump" for a link, "press" for a button).
//
// Exits 0 once pressed; 1 when no such element appeared in time; 2 when the
// action failed; 64 when called wrongly. Says why on standard error.

#include <atspi/atspi.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

namespace {

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Accessible = std::unique_ptr<AtspiAccessible, Unref>;
using Action = std::unique_ptr<AtspiAction, Unref>;

struct Text {
    void operator()(gchar* text) const { g_free(text); }
};

std::string name_of(AtspiAccessible* node)
{
    std::unique_ptr<gchar, Text> name(atspi_accessible_get_name(node, nullptr));
    return name ? name.get() : "";
}

Accessible application(pid_t pid)
{
    Accessible desktop(atspi_get_desktop(0));
    if (!desktop)
        return {};
    gint count = atspi_accessible_get_child_count(desktop.get(), nullptr);
    for (gint i = 0; i < count; ++i) {
        Accessible app(atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
        if (app && atspi_accessible_get_process_id(app.get(), nullptr) == static_cast<guint>(pid))
            return app;
    }
    return {};
}

// Depth first, as a reader walks the tree; bounded, since a tree that loops
// back on itself must not hold the test.
Action find_pressable(AtspiAccessible* node, const std::string& name, bool in_page, int depth)
{
    if (depth > 64)
        return {};
    in_page = in_page || atspi_accessible_get_role(node, nullptr) == ATSPI_ROLE_DOCUMENT_WEB;
    if (in_page && name_of(node) == name) {
        Action action(atspi_accessible_get_action_iface(node));
        if (action && atspi_action_get_n_actions(action.get(), nullptr) > 0)
            return action;
    }
    gint count = atspi_accessible_get_child_count(node, nullptr);
    for (gint i = 0; i < count; ++i) {
        Accessible child(atspi_accessible_get_child_at_index(node, i, nullptr));
        if (!child)
            continue;
        if (auto found = find_pressable(child.get(), name, in_page, depth + 1))
            return found;
    }
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: accessible_press PID NAME\n";
        return 64;
    }
    const pid_t pid = static_cast<pid_t>(std::atol(argv[1]));
    const std::string name = argv[2];
    if (atspi_init() < 0) {
        std::cerr << "accessible_press: no accessibility bus\n";
        return 1;
    }
    // The page's own branch of the tree comes from its process once the page
    // is in place; until then the program's tree ends at the web view.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    Action action;
    bool program_seen = false;
    while (!action && std::chrono::steady_clock::now() < deadline) {
        if (Accessible app = application(pid)) {
            program_seen = true;
            atspi_accessible_clear_cache(app.get());
            action = find_pressable(app.get(), name, false, 0);
        }
        if (!action)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!action) {
        std::cerr << "accessible_press: " << (program_seen ? "no element named \"" + name + "\" with an action in the page"
                                                           : "no program with process id " + std::to_string(pid)
                                                               + " on the accessibility bus")
                  << '\n';
        return 1;
    }
    GError* error = nullptr;
    gboolean done = atspi_action_do_action(action.get(), 0, &error);
    if (!done || error) {
        std::cerr << "accessible_press: the action failed" << (error ? std::string(": ") + error->message : "") << '\n';
        if (error)
            g_error_free(error);
        return 2;
    }
    return 0;
}
