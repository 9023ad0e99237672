/*
 * Pairs ways of activating `t` with a page laid out for each: a row's handler_clicks shapes the
 * markup, and its activate then acts on that page once loaded in the main window.
 */
#include "user_activations.h"

#include "window_input.h"

namespace kestrum_test {

// The rows hold `app` by reference, so it must outlive them.
std::vector<UserActivation> ordinary_activations(TestApp& app, int handler_clicks)
{
    const std::string times = handler_clicks == 1 ? "" : " " + std::to_string(handler_clicks) + " times";
    return {
        { "mouse click", 0, [&app] { return click_page(*app.main_window(), 1); } },
        { "Enter on the focused element", 0,
            [&app] {
                app.eval("document.getElementById('t').focus(); 0");
                return type_keys(*app.main_window(), { "Return" });
            } },
        { "a click whose handler clicks it" + times, handler_clicks, [&app] { return click_page(*app.main_window(), 1); } },
    };
}

std::string activation_page(const std::string& target, const UserActivation& activation)
{
    std::string page = "<!doctype html><meta charset=utf-8><body style='margin:0'>";
    // The cover takes the real click instead of `t`; with handler_clicks 3, its one handler run
    // calls click() on `t` three times.
    if (activation.handler_clicks > 0)
        return page + "<style>#cover{position:fixed;inset:0}</style>" + target + "<div id=cover onclick=\"for (let i = 0; i < "
            + std::to_string(activation.handler_clicks) + "; ++i) document.getElementById('t').click()\"></div></body>";
    return page + "<style>#t{position:fixed;inset:0;display:block;width:100%}</style>" + target + "</body>";
}

} // namespace kestrum_test
