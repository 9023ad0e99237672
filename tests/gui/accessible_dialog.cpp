// accessible_dialog PID TITLE BUTTON [TEXT]
//
// Answers a dialog of a running program through the accessibility bus, as a
// screen reader's user does: in the program whose process id is PID, the
// first shown dialog named TITLE is read, its entry (if it has one) gets
// TEXT when TEXT is given, and its button named BUTTON is pressed.
//
// Prints what the reader found, as one JSON object: the dialog's role and
// whether it is modal, the names of its labels and buttons, and each
// entry's name and text (before TEXT). Exits 0 once pressed; 1 when no such
// dialog appeared in time; 2 when the button or entry is missing or the
// action failed; 64 when called wrongly. Says why on standard error.

#include <atspi/atspi.h>
#include <nlohmann/json.hpp>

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

struct Text {
    void operator()(gchar* text) const { g_free(text); }
};
using OwnedText = std::unique_ptr<gchar, Text>;

std::string name_of(AtspiAccessible* node)
{
    OwnedText name(atspi_accessible_get_name(node, nullptr));
    return name ? name.get() : "";
}

bool has_state(AtspiAccessible* node, AtspiStateType state)
{
    std::unique_ptr<AtspiStateSet, Unref> states(atspi_accessible_get_state_set(node));
    return states && atspi_state_set_contains(states.get(), state);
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

Accessible shown_dialog(AtspiAccessible* app, const std::string& title)
{
    gint count = atspi_accessible_get_child_count(app, nullptr);
    for (gint i = 0; i < count; ++i) {
        Accessible window(atspi_accessible_get_child_at_index(app, i, nullptr));
        if (!window)
            continue;
        AtspiRole role = atspi_accessible_get_role(window.get(), nullptr);
        if ((role == ATSPI_ROLE_DIALOG || role == ATSPI_ROLE_ALERT) && name_of(window.get()) == title
            && has_state(window.get(), ATSPI_STATE_SHOWING))
            return window;
    }
    return {};
}

struct Found {
    nlohmann::json report = { { "labels", nlohmann::json::array() }, { "buttons", nlohmann::json::array() },
        { "entries", nlohmann::json::array() } };
    Accessible button;
    Accessible entry;
};

// Depth first, bounded, as in accessible_press.
void walk(AtspiAccessible* node, const std::string& button, Found& found, int depth)
{
    if (depth > 64)
        return;
    switch (atspi_accessible_get_role(node, nullptr)) {
    case ATSPI_ROLE_LABEL:
        found.report["labels"].push_back(name_of(node));
        break;
    case ATSPI_ROLE_PUSH_BUTTON:
        found.report["buttons"].push_back(name_of(node));
        if (!found.button && name_of(node) == button)
            found.button.reset(ATSPI_ACCESSIBLE(g_object_ref(node)));
        break;
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_TEXT: {
        std::unique_ptr<AtspiText, Unref> text(atspi_accessible_get_text_iface(node));
        OwnedText content(text ? atspi_text_get_text(text.get(), 0, -1, nullptr) : nullptr);
        found.report["entries"].push_back({ { "name", name_of(node) }, { "text", content ? content.get() : "" } });
        if (!found.entry)
            found.entry.reset(ATSPI_ACCESSIBLE(g_object_ref(node)));
        break;
    }
    default:
        break;
    }
    gint count = atspi_accessible_get_child_count(node, nullptr);
    for (gint i = 0; i < count; ++i)
        if (Accessible child { atspi_accessible_get_child_at_index(node, i, nullptr) })
            walk(child.get(), button, found, depth + 1);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) {
        std::cerr << "usage: accessible_dialog PID TITLE BUTTON [TEXT]\n";
        return 64;
    }
    const pid_t pid = static_cast<pid_t>(std::atol(argv[1]));
    const std::string title = argv[2];
    const std::string button = argv[3];
    if (atspi_init() < 0) {
        std::cerr << "accessible_dialog: no accessibility bus\n";
        return 1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    Accessible dialog;
    while (!dialog && std::chrono::steady_clock::now() < deadline) {
        if (Accessible app = application(pid)) {
            atspi_accessible_clear_cache(app.get());
            dialog = shown_dialog(app.get(), title);
        }
        if (!dialog)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!dialog) {
        std::cerr << "accessible_dialog: no dialog named \"" << title << "\" shown\n";
        return 1;
    }
    Found found;
    walk(dialog.get(), button, found, 0);
    found.report["role"] = atspi_accessible_get_role(dialog.get(), nullptr) == ATSPI_ROLE_DIALOG ? "dialog" : "alert";
    found.report["modal"] = has_state(dialog.get(), ATSPI_STATE_MODAL);
    std::cout << found.report.dump() << std::endl;

    if (argc == 5) {
        std::unique_ptr<AtspiEditableText, Unref> editable(
            found.entry ? atspi_accessible_get_editable_text_iface(found.entry.get()) : nullptr);
        if (!editable || !atspi_editable_text_set_text_contents(editable.get(), argv[4], nullptr)) {
            std::cerr << "accessible_dialog: no entry to type into\n";
            return 2;
        }
    }
    std::unique_ptr<AtspiAction, Unref> action(found.button ? atspi_accessible_get_action_iface(found.button.get()) : nullptr);
    if (!action) {
        std::cerr << "accessible_dialog: no button named \"" << button << "\"\n";
        return 2;
    }
    GError* error = nullptr;
    gboolean done = atspi_action_do_action(action.get(), 0, &error);
    if (!done || error) {
        std::cerr << "accessible_dialog: the press failed" << (error ? std::string(": ") + error->message : "") << '\n';
        if (error)
            g_error_free(error);
        return 2;
    }
    return 0;
}
