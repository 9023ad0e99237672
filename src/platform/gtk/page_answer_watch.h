#pragma once

// Whether a web page the window loads comes as a page: an answer within the
// settings' wait, a status that is no HTTP error, and a document with
// something in it. A server that accepts and never answers, or sends its
// headers and then nothing, would otherwise leave the window blank for as
// long as one waits; an error status or an empty body would show the
// server's raw text or nothing at all.

#include "platform/gtk/timeout_source.h"
#include "platform/gtk/window_policy.h"
#include "url/url.h"

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <memory>

namespace platform {

class PageAnswerWatch {
public:
    using Report = std::function<void(const url::Url& address, const BadPageAnswer& answer)>;

    PageAnswerWatch(WebKitWebView* web_view, Report report) : web_view_(web_view), report_(std::move(report)) {}
    PageAnswerWatch(const PageAnswerWatch&) = delete;
    PageAnswerWatch& operator=(const PageAnswerWatch&) = delete;

    // A main-frame load of `address` started. A web page the window loads
    // itself (`own`) has `wait` to commit; one the page loads (a link, a
    // posted form) is waited for as long as it takes, as a browser waits.
    void started(const url::Url& address, std::chrono::milliseconds wait, bool own);
    // It committed: its status is checked.
    void committed(const url::Url& address);
    // It finished: its document is checked.
    void finished(const url::Url& address);
    // It failed, or the page's process ended: nothing more to wait for.
    void stopped();

private:
    WebKitWebView* web_view_;
    Report report_;
    TimeoutSource commit_wait_;
    // Tells the answer to a document check from one for a later load.
    std::shared_ptr<int> load_ = std::make_shared<int>(0);
};

} // namespace platform
