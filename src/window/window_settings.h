#pragma once

// What a window is made with: its pages, size and looks, the words it
// shows, the rules it keeps, where its lines go and who hears of it.

#include "log/diagnostic_log.h"
#include "window/chrome/context_menu_action.h"
#include "window/window_events.h"
#include "window/window_texts.h"
#include "window/chrome/window_state.h"
#include "url/url.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace window {

struct WindowSettings {
    std::string label;
    std::string first_page; // a full address, e.g. "app://localhost/index.html"
    std::string title;
    int width = 800;        // initial inner size, logical pixels
    int height = 600;
    int min_width = 0;      // minimum inner size
    int min_height = 0;
    std::string background = "#ffffff"; // shown before the first page paints
    // The state saved at the last run; without one the window opens at
    // width x height. Either way it is fitted into the monitor's work area.
    std::optional<WindowState> saved_state;
    WindowTexts texts;
    // Hears of the window's pages and its state. A window needs one.
    std::shared_ptr<WindowEvents> events;
    // Where the window's lines go (window_log.h). A window needs one.
    std::shared_ptr<kestrum_desktop::DiagnosticLog> log;
    // The address the running workbench server announced, if one runs: a
    // step through the history goes only there. Without it, nowhere.
    std::function<std::optional<url::Url>()> running_workbench;
    // The items the page's context menu keeps; every other one goes.
    ContextMenuActions context_menu;
    // The inspector behind Inspect Element.
    bool developer_tools = false;
    // How long a page may take to answer a close request before it counts
    // as hung and the window closes anyway; without it the window waits.
    std::optional<std::chrono::milliseconds> close_unanswered_after;
    // A download that arrives while the save dialog is open is cancelled,
    // not asked about in a second dialog.
    bool one_save_dialog_at_a_time = false;
    // The most bytes the content of a data address may decode to for a
    // download; a larger one is refused, and the notice says so.
    std::size_t data_download_limit = 64 * 1024 * 1024;
    // How long a finished or failed download is shown over the page.
    std::chrono::milliseconds download_notice_for { 5000 };
    // The start of the names of the window's temporary folders.
    std::string temporary_prefix;
    // How long the window's own web page may send nothing (until it has
    // all arrived) before the window stops it and tells the program.
    std::chrono::milliseconds page_answer_wait { 20000 };
    // After how long a piece of that page arriving has the window say that
    // the page is still arriving.
    std::chrono::milliseconds page_still_arriving_after { 8000 };
    // The request filter: WebKit content-blocker rules (JSON) for every
    // request of the window's pages; the guard's window_may_load() is the
    // same rule, which names in the log what the filter refused.
    std::string request_filter_rules;
    // Where the compiled request filter is kept (made when missing); a
    // fresh private temporary folder when empty or when it cannot be made.
    std::string content_filter_dir;
};

} // namespace window
