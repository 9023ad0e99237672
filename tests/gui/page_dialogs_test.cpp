// The page's alert, confirm and prompt in real WebKit: the window's own
// dialog, read and answered through the accessibility bus, and never one
// that keeps the window open.

#include "harness.h"
#include "screen_reader.h"
#include "window_input.h"

#include "platform/gtk/gobject_ptr.h"
#include "window/window_insides.h"
#include "support/temp_dir.h"
#include "support/toplevel_windows.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

using namespace kestrum_test;
using namespace test_support;

namespace {

class PageDialogs : public ::testing::Test {
protected:
    PageDialogs()
    {
        std::ofstream(site.path() / "index.html") << "<!doctype html><meta charset=utf-8><title>wb</title><body>wb</body>";
    }

    // The window on the site's page; `adjust` changes its settings first.
    void open(const std::function<void(window::WindowSettings&)>& adjust = {})
    {
        t.open_main_window(adjust);
        t.main_window()->navigate(*url::parse(server.url("/")));
        ASSERT_TRUE(t.wait_for_load());
    }
    // Runs `call` (a dialog's call) after this script returns, keeping what
    // it gives as JSON in window.__answer.
    void start(const std::string& call)
    {
        t.eval("window.__answer = undefined; setTimeout(() => { window.__answer = String(JSON.stringify(" + call
            + ")); }); 0");
    }
    // What the page got from its dialog, as JSON text; "" when nothing came.
    std::string answer()
    {
        std::string got;
        pump_until([&] {
            got = nlohmann::json::parse(t.eval("window.__answer === undefined ? '' : window.__answer")).get<std::string>();
            return !got.empty();
        });
        return got;
    }
    GtkWidget* shown_dialog()
    {
        auto* window = t.main_window();
        return window ? window::insides(*window).page_dialogs->shown() : nullptr;
    }

    TempDir site;
    LocalWebServer server { site.path() };
    TestApp t;
};

} // namespace

// The dialog is the window's: its title, the page's message as it is (no
// markup read into it), the buttons' names, prompt's entry with the page's
// default; the page gets what the reader chose.
TEST_F(PageDialogs, ReadAndAnsweredByAScreenReader)
{
    open();
    const std::string message = "Export <b>model</b> & \"parts\"?\n第二行";
    struct Case {
        std::string call;
        std::string press;
        std::optional<std::string> typed;
        std::vector<std::string> buttons;
        std::optional<std::string> default_text; // prompt's entry shows it
        std::string page_gets;
    };
    const std::string m = js_string(message);
    const Case cases[] = {
        { "alert(" + m + ")", "确定", std::nullopt, { "确定" }, std::nullopt, "undefined" },
        { "confirm(" + m + ")", "确定", std::nullopt, { "取消", "确定" }, std::nullopt, "true" },
        { "confirm(" + m + ")", "取消", std::nullopt, { "取消", "确定" }, std::nullopt, "false" },
        { "prompt(" + m + ", '<i>part</i> 1')", "确定", std::nullopt, { "取消", "确定" }, "<i>part</i> 1",
            "\"<i>part</i> 1\"" },
        { "prompt(" + m + ", 'part 1')", "确定", "零件 2 <b>", { "取消", "确定" }, "part 1", "\"零件 2 <b>\"" },
        { "prompt(" + m + ", 'part 1')", "取消", "零件 2", { "取消", "确定" }, "part 1", "null" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call + ", " + c.press);
        start(c.call);
        auto found = answer_dialog_as_screen_reader("Kestrum", c.press, c.typed);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ((*found)["role"], "dialog");
        EXPECT_EQ((*found)["modal"], true);
        EXPECT_EQ((*found)["labels"], nlohmann::json::array({ message }));
        auto buttons = (*found)["buttons"].get<std::vector<std::string>>();
        std::sort(buttons.begin(), buttons.end());
        EXPECT_EQ(buttons, c.buttons);
        if (c.default_text) {
            ASSERT_EQ((*found)["entries"].size(), 1u);
            EXPECT_EQ((*found)["entries"][0]["text"], *c.default_text);
            EXPECT_EQ((*found)["entries"][0]["name"], message);
        } else {
            EXPECT_TRUE((*found)["entries"].empty());
        }
        EXPECT_EQ(answer(), c.page_gets);
        EXPECT_TRUE(pump_until([&] { return shown_dialog() == nullptr; }));
    }
    // A long message is cut for the dialog, on a character.
    auto repeated = [](int times) {
        std::string text;
        for (int i = 0; i < times; ++i)
            text += "长";
        return text;
    };
    for (int length : { 4000, 4001 }) {
        SCOPED_TRACE(length);
        start("alert('长'.repeat(" + std::to_string(length) + "))");
        auto found = answer_dialog_as_screen_reader("Kestrum", "确定");
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ((*found)["labels"], nlohmann::json::array({ repeated(4000) + (length > 4000 ? "…" : "") }));
        EXPECT_EQ(answer(), "undefined");
    }
    // No other dialog was ever shown: WebKit's own has another title.
    for (GtkWindow* window : toplevel_windows())
        EXPECT_FALSE(GTK_IS_DIALOG(window) && gtk_widget_get_visible(GTK_WIDGET(window)));
}

// The close keys pressed in the dialog, and the window's close button,
// close the window, also when the page opens its dialogs in a loop. The
// window does not wait for a page that does not answer: only what ends the
// page's dialogs can close it.
TEST_F(PageDialogs, ALoopOfThemCannotKeepTheWindowOpen)
{
    struct Case {
        std::string loop;
        std::function<void(GtkWidget* dialog)> close;
    };
    const Case cases[] = {
        { "for (;;) alert('again')", [](GtkWidget* dialog) { ASSERT_TRUE(type_keys(GTK_WINDOW(dialog), { "ctrl+w" })); } },
        { "while (confirm('again') || true) {}",
            [](GtkWidget* dialog) { ASSERT_TRUE(type_keys(GTK_WINDOW(dialog), { "ctrl+q" })); } },
        { "for (;;) prompt('again', 'x')",
            [this](GtkWidget*) { gtk_window_close(window::insides(*t.main_window()).gtk_window); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loop);
        open([](window::WindowSettings& settings) { settings.close_unanswered_after.reset(); });
        t.eval("setTimeout(() => { " + c.loop + " }); 0");
        ASSERT_TRUE(pump_until([&] { return shown_dialog() != nullptr; }));
        // The user answers a few; the page asks again each time.
        for (int round = 0; round < 3; ++round) {
            // Held, so that the next one cannot take its address.
            auto dialog = platform::GObjectPtr<GtkWidget>::retain(shown_dialog());
            ASSERT_TRUE(dialog);
            gtk_dialog_response(GTK_DIALOG(dialog.get()), GTK_RESPONSE_OK);
            ASSERT_TRUE(pump_until([&] { return shown_dialog() != nullptr && shown_dialog() != dialog.get(); }));
        }
        c.close(shown_dialog());
        EXPECT_TRUE(pump_until([&] { return t.main_window() == nullptr; })) << "the window is still open";
        EXPECT_TRUE(pump_until([&] {
            for (GtkWindow* window : toplevel_windows())
                if (gtk_widget_get_visible(GTK_WIDGET(window)))
                    return false;
            return true;
        }));
        t.close_main_window();
    }
}

// Modal to the window: a click on the page while the dialog is open does
// not reach it; once it is answered, the page takes clicks again.
TEST_F(PageDialogs, ThePageTakesNoClickWhileOneIsOpen)
{
    open();
    int presses = 0;
    auto count = +[](GtkWidget*, GdkEventButton*, gpointer data) noexcept {
        ++*static_cast<int*>(data);
        return FALSE;
    };
    WebKitWebView* view = window::insides(*t.main_window()).web_view;
    gulong id = g_signal_connect(view, "button-press-event", G_CALLBACK(count), &presses);
    start("confirm('sure?')");
    ASSERT_TRUE(pump_until([&] { return shown_dialog() != nullptr; }));
    // Beside the dialog, which lies over the middle.
    ASSERT_TRUE(click_page(*t.main_window(), 1, 0.1, 0.1));
    gtk_dialog_response(GTK_DIALOG(shown_dialog()), GTK_RESPONSE_OK);
    EXPECT_EQ(answer(), "true");
    // GTK takes the clicks in order: the one while the dialog was open has
    // been dealt with once this one arrives.
    ASSERT_TRUE(click_page(*t.main_window(), 1));
    EXPECT_TRUE(pump_until([&] { return presses > 0; }));
    EXPECT_EQ(presses, 1);
    g_signal_handler_disconnect(view, id);
}

// A blank pop-up is never seen, nor are its dialogs: its page's alert,
// confirm and prompt are answered at once, as if dismissed, while it waits
// for its address.
TEST_F(PageDialogs, APopUpsDialogsAreAnsweredUnseen)
{
    open();
    t.eval("window.__popup = window.open(''); 0");
    EXPECT_EQ(t.eval("window.__popup.alert('x'); String(window.__popup.confirm('x')) + ' ' + window.__popup.prompt('x', 'y')"),
        "\"false null\"");
    // At once: not when the pop-up goes unaddressed, which would end them.
    EXPECT_EQ(window::insides(*t.main_window()).popups->waiting(), 1u);
    EXPECT_EQ(shown_dialog(), nullptr);
    EXPECT_EQ(shown_toplevel_windows(), 1);
}

// Closing from a page's dialog still lets a page with unsaved work ask
// first; "stay" keeps the window, and the page's dialogs show again.
TEST_F(PageDialogs, TheQuestionBeforeLeavingStaysAndTheirDialogsComeBack)
{
    std::ofstream(site.path() / "index.html") << "<!doctype html><meta charset=utf-8><body>wb<script>"
                                              << "addEventListener('beforeunload', e => { e.preventDefault(); e.returnValue = ''; });"
                                              << "</script></body>";
    open();
    const std::string leave_title = window::insides(*t.main_window()).settings.texts.leave_title;
    // WebKit asks only of a page the user has worked in.
    ASSERT_TRUE(click_page(*t.main_window(), 1, 0.1, 0.1));
    start("alert('a')");
    ASSERT_TRUE(pump_until([&] { return shown_dialog() != nullptr; }));
    ASSERT_TRUE(type_keys(GTK_WINDOW(shown_dialog()), { "ctrl+w" }));
    GtkWindow* question = nullptr;
    ASSERT_TRUE(pump_until([&] {
        for (GtkWindow* window : toplevel_windows())
            if (gtk_widget_get_visible(GTK_WIDGET(window)) && GTK_IS_DIALOG(window)
                && leave_title == (gtk_window_get_title(window) ? gtk_window_get_title(window) : ""))
                question = window;
        return question != nullptr;
    })) << "no question before leaving";
    gtk_dialog_response(GTK_DIALOG(question), GTK_RESPONSE_CANCEL);
    // The page answers again once it has its answer.
    EXPECT_EQ(answer(), "undefined");
    ASSERT_NE(t.main_window(), nullptr);

    start("confirm('b')");
    ASSERT_TRUE(pump_until([&] { return shown_dialog() != nullptr; }));
    gtk_dialog_response(GTK_DIALOG(shown_dialog()), GTK_RESPONSE_OK);
    EXPECT_EQ(answer(), "true");
    ASSERT_NE(t.main_window(), nullptr);
}

// A dialog goes when the window loads another page of its own accord (the
// splash's error card, say), so the old page's question holds nothing up,
// and when the page's process ends.
TEST_F(PageDialogs, OneGoesWithItsPage)
{
    std::ofstream(site.path() / "next.html") << "<!doctype html><meta charset=utf-8><body>next</body>";
    open();
    start("confirm('still here?')");
    ASSERT_TRUE(pump_until([&] { return shown_dialog() != nullptr; }));
    t.main_window()->navigate(*url::parse(server.url("/next.html")));
    ASSERT_TRUE(t.wait_for_load());
    EXPECT_TRUE(pump_until([&] { return shown_dialog() == nullptr; }));
    EXPECT_EQ(t.current_uri(), server.url("/next.html"));
    EXPECT_TRUE(gtk_widget_is_sensitive(GTK_WIDGET(window::insides(*t.main_window()).web_view)));

    // And when the page's process ends.
    start("confirm('still here?')");
    ASSERT_TRUE(pump_until([&] { return shown_dialog() != nullptr; }));
    webkit_web_view_terminate_web_process(window::insides(*t.main_window()).web_view);
    EXPECT_TRUE(pump_until([&] { return shown_dialog() == nullptr; }));
    EXPECT_TRUE(gtk_widget_is_sensitive(GTK_WIDGET(window::insides(*t.main_window()).web_view)));
}
