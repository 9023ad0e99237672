#include "window/page/page_answer_watch.h"

#include "platform/gtk/glib_holders.h"

#include <algorithm>

namespace window {

namespace {

    bool is_web_page(const url::Url& address) { return address.scheme == "http" || address.scheme == "https"; }

    std::uint16_t port_of(const url::Url& address) { return address.port.value_or(address.scheme == "https" ? 443 : 80); }

    // How often the kernel is asked what has arrived: a few times within
    // the wait, and at least once a second.
    std::chrono::milliseconds listening_gap(std::chrono::milliseconds wait)
    {
        return std::clamp(wait / 4, std::chrono::milliseconds(50), std::chrono::milliseconds(1000));
    }

    // Documents and requests are one page whatever their fragment.
    std::string without_fragment(std::string href)
    {
        if (auto hash = href.find('#'); hash != std::string::npos)
            href.erase(hash);
        return href;
    }

    // The document's address, once the parser has reached the end of its
    // bytes: all of it has arrived. A script of the page that blocks the
    // parser (one that never comes) keeps it from there.
    constexpr const char* parsed_question = R"JS(
if (document.readyState !== "loading")
  return document.URL;
return new Promise((parsed) => document.addEventListener("DOMContentLoaded", () => parsed(document.URL), { once: true }));
)JS";

    // An HTML document with nothing the page's author put there: no element
    // in the head, nothing in the body (what WebKit makes of an empty
    // body). Any other document (a drawing, XML, an image, text) is shown
    // as it came.
    constexpr const char* empty_question = R"JS(
const d = document;
if (d.contentType !== "text/html" && d.contentType !== "application/xhtml+xml")
  return false;
return !d.documentElement || ((!d.head || d.head.childElementCount === 0)
  && (!d.body || (d.body.childElementCount === 0 && d.body.textContent.trim() === "")));
)JS";

} // namespace

PageAnswerWatch::PageAnswerWatch(WebKitWebView* web_view, Report report, StillArriving still_arriving)
    : web_view_(web_view)
    , report_(std::move(report))
    , still_arriving_(std::move(still_arriving))
    // WebKit's progress moves with the pieces that reach the page, through
    // a proxy or from the cache too; it misses the first ones (held back
    // until there are 512 bytes) and may miss small ones after.
    , progress_(platform::connect(web_view, "notify::estimated-load-progress", &on_progress, this))
{
}

void PageAnswerWatch::expect(const url::Url& address, std::chrono::milliseconds wait, std::optional<std::chrono::milliseconds> still)
{
    forget();
    if (!is_web_page(address))
        return;
    std::optional<platform::ArrivalsSince> arrivals;
    if (auto before = platform::read_connections_to(address.host.value_or(""), port_of(address)))
        arrivals.emplace(*before);
    awaited_ = Awaited { address, without_fragment(address.href()), wait, std::chrono::steady_clock::now(), std::move(arrivals), still };
    heard();
    listen();
}

void PageAnswerWatch::started()
{
    load_.next();
    load_ended_short_ = false;
}

void PageAnswerWatch::committed(const url::Url& address)
{
    if (!is_web_page(address))
        return;
    WebKitWebResource* page = webkit_web_view_get_main_resource(web_view_);
    WebKitURIResponse* response = page ? webkit_web_resource_get_response(page) : nullptr;
    guint status = response ? webkit_uri_response_get_status_code(response) : 0;
    if (status >= 400) {
        forget();
        report_(address, BadPageAnswer { BadPageAnswer::Kind::error_status, status, {} });
        return;
    }
    // A commit may still come from the page the window left as it asked
    // (its load cancelled by the window's): the document that answers says
    // whose it is.
    if (awaited_)
        ask_document(web_view_, parsed_question, load_, [this](JSCValue* parsed) {
            if (!awaited_ || !jsc_value_is_string(parsed))
                return;
            platform::GCharHolder document(jsc_value_to_string(parsed));
            if (document && without_fragment(document.get()) == awaited_->href)
                forget();
        });
}

void PageAnswerWatch::redirected(const url::Url& address)
{
    if (awaited_)
        awaited_->href = without_fragment(address.href());
}

void PageAnswerWatch::finished(const url::Url& address)
{
    if (!is_web_page(address) || load_ended_short_)
        return;
    ask_document(web_view_, empty_question, load_, [this, address](JSCValue* empty) {
        if (jsc_value_is_boolean(empty) && jsc_value_to_boolean(empty))
            report_(address, BadPageAnswer { BadPageAnswer::Kind::empty, 0, {} });
    });
}

// The page that the awaited one replaces may still be loading: its end, as
// the new load cancels it, is not the awaited page's.
void PageAnswerWatch::failed(bool cancelled)
{
    load_.next();
    load_ended_short_ = true;
    if (!cancelled)
        forget();
}

void PageAnswerWatch::stopped()
{
    load_.next();
    forget();
}

// Something of the page arrived: the wait starts over.
void PageAnswerWatch::heard()
{
    if (!awaited_)
        return;
    quiet_.start(static_cast<guint>(awaited_->wait.count()), [this] {
        auto awaited = std::exchange(awaited_, std::nullopt);
        if (!awaited)
            return;
        load_ended_short_ = true;
        webkit_web_view_stop_loading(web_view_);
        report_(awaited->address, BadPageAnswer { BadPageAnswer::Kind::no_answer, 0, awaited->wait });
    });
}

// Asks the kernel, now and then, whether more of the page has arrived.
void PageAnswerWatch::listen()
{
    if (!awaited_ || !awaited_->arrivals)
        return;
    listening_.start(static_cast<guint>(listening_gap(awaited_->wait).count()), [this] {
        if (!awaited_ || !awaited_->arrivals)
            return;
        auto now = platform::read_connections_to(awaited_->address.host.value_or(""), port_of(awaited_->address));
        auto since = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - awaited_->asked);
        if (now && awaited_->arrivals->arrived(*now, since))
            arrived();
        listen();
    });
}

// A piece of the page arrived.
void PageAnswerWatch::arrived()
{
    if (!awaited_)
        return;
    heard();
    if (awaited_->said_still || !awaited_->still || std::chrono::steady_clock::now() - awaited_->asked < *awaited_->still)
        return;
    awaited_->said_still = true;
    if (still_arriving_)
        still_arriving_(awaited_->address);
}

void PageAnswerWatch::forget()
{
    listening_.stop();
    quiet_.stop();
    awaited_.reset();
}

void PageAnswerWatch::on_progress(WebKitWebView*, GParamSpec*, gpointer self) noexcept
{
    platform::guard_callback("page answer", [&] {
        // Without the kernel's count, WebKit's progress is all there is.
        auto& watch = *static_cast<PageAnswerWatch*>(self);
        if (watch.awaited_ && !watch.awaited_->arrivals)
            watch.arrived();
        else
            watch.heard();
    });
}

} // namespace window
