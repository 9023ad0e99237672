#pragma once

// Whether a web page the window loads comes as a page: something of it
// arriving within the settings' wait, a status that is no HTTP error, and a
// document with something in it. A server that accepts and never answers,
// or sends its headers and then nothing, would otherwise leave the window
// blank for as long as one waits; an error status or an empty body would
// show the server's raw text or nothing at all.

#include "window/page/document_question.h"
#include "platform/gtk/signal_connection.h"
#include "platform/gtk/timeout_source.h"
#include "window/window_events.h"
#include "platform/server_connections.h"
#include "url/url.h"

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace window {

class PageAnswerWatch {
public:
    using Report = std::function<void(const url::Url& address, const BadPageAnswer& answer)>;
    // The awaited page is still arriving, a while after it was asked for.
    using StillArriving = std::function<void(const url::Url& address)>;

    PageAnswerWatch(WebKitWebView* web_view, Report report, StillArriving still_arriving = {});
    PageAnswerWatch(const PageAnswerWatch&) = delete;
    PageAnswerWatch& operator=(const PageAnswerWatch&) = delete;

    // The window itself asks for the web page `address` (a navigation of
    // the program's, a reload). Until its document has arrived whole, `wait`
    // passing with nothing of the page arriving (no headers, no byte, as
    // the kernel counts them on the connections to its server) ends it.
    // The wait starts here, however long the engine took to announce the
    // page. A load the page starts itself (a link, a posted form) is waited
    // for as long as it takes, as a browser waits. A piece arriving `still`
    // or more after the request says, once, that it is still arriving.
    void expect(const url::Url& address, std::chrono::milliseconds wait,
        std::optional<std::chrono::milliseconds> still = std::nullopt);
    // A main-frame load started: answers about the one before no longer
    // count.
    void started();
    // It committed: its status is checked, and the awaited page's document
    // asked to say when it has all arrived.
    void committed(const url::Url& address);
    // The load was sent on to `address`.
    void redirected(const url::Url& address);
    // It finished: its document is checked, unless the load failed or was
    // stopped, when what came of it is no answer to judge.
    void finished(const url::Url& address);
    // A load failed; `cancelled` when the next load replaced it.
    void failed(bool cancelled);
    // The page's process ended: nothing more to wait for.
    void stopped();

private:
    struct Awaited {
        url::Url address;
        std::string href; // where its document comes from, redirects followed
        std::chrono::milliseconds wait;
        std::chrono::steady_clock::time_point asked;
        std::optional<platform::ArrivalsSince> arrivals; // none when the kernel cannot be asked
        std::optional<std::chrono::milliseconds> still;
        bool said_still = false;
    };

    static void on_progress(WebKitWebView*, GParamSpec*, gpointer self) noexcept;

    void heard();
    void arrived();
    void listen();
    void forget();

    WebKitWebView* web_view_;
    Report report_;
    StillArriving still_arriving_;
    std::optional<Awaited> awaited_;
    platform::TimeoutSource quiet_;
    platform::TimeoutSource listening_;
    LoadGeneration load_;
    bool load_ended_short_ = false;
    platform::SignalConnection progress_;
};

} // namespace window
