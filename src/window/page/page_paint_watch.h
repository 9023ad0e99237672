#pragma once

// When a page that has committed is on screen. Until a new page's first
// frame, WebKit keeps showing the one before it; the window keeps what it
// draws for that page (the spinner) until then too, and sends it nowhere
// before its first page has been seen. Its document, asked in the window's
// own world, answers after two of its animation frames: the first frame's
// rendering and the one after it, which comes once the first is shown.

#include "window/page/document_question.h"

#include <webkit2/webkit2.h>

#include <functional>

namespace window {

class PagePaintWatch {
public:
    PagePaintWatch(WebKitWebView* web_view, std::function<void()> on_painted)
        : web_view_(web_view), on_painted_(std::move(on_painted)) {}
    PagePaintWatch(const PagePaintWatch&) = delete;
    PagePaintWatch& operator=(const PagePaintWatch&) = delete;

    // A main-frame load started: the page before it never answers now.
    void started() { load_.next(); }
    // It committed: its document is asked when it has painted.
    void committed();

private:
    WebKitWebView* web_view_;
    std::function<void()> on_painted_;
    LoadGeneration load_;
};

} // namespace window
