#include "platform/gtk/page_answer_watch.h"

#include "platform/callback_guard.h"
#include "platform/gtk/glib_holders.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/window.h"

namespace platform {

namespace {

    bool is_web_page(const url::Url& address) { return address.scheme == "http" || address.scheme == "https"; }

    // An HTML document with nothing the page's author put there: no element
    // in the head, nothing in the body (what WebKit makes of an empty
    // body). Any other document (a drawing, XML, an image, text) is shown
    // as it came. Run in the window's own world, where the page's getters
    // and wrappers are not.
    constexpr const char* empty_document_check = R"JS((() => {
  const d = document;
  if (d.contentType !== "text/html" && d.contentType !== "application/xhtml+xml")
    return false;
  return !d.documentElement || ((!d.head || d.head.childElementCount === 0)
    && (!d.body || (d.body.childElementCount === 0 && d.body.textContent.trim() === "")));
})())JS";

} // namespace

void PageAnswerWatch::started(const url::Url& address, std::chrono::milliseconds wait, bool own)
{
    ++*load_;
    commit_wait_.stop();
    if (!own || !is_web_page(address))
        return;
    commit_wait_.start(static_cast<guint>(wait.count()), [this, address, wait] {
        webkit_web_view_stop_loading(web_view_);
        report_(address, BadPageAnswer { BadPageAnswer::Kind::no_answer, 0, wait });
    });
}

void PageAnswerWatch::committed(const url::Url& address)
{
    commit_wait_.stop();
    if (!is_web_page(address))
        return;
    WebKitWebResource* page = webkit_web_view_get_main_resource(web_view_);
    WebKitURIResponse* response = page ? webkit_web_resource_get_response(page) : nullptr;
    guint status = response ? webkit_uri_response_get_status_code(response) : 0;
    if (status >= 400)
        report_(address, BadPageAnswer { BadPageAnswer::Kind::error_status, status, {} });
}

void PageAnswerWatch::finished(const url::Url& address)
{
    if (!is_web_page(address))
        return;
    struct Pending {
        std::weak_ptr<int> load;
        int at;
        url::Url address;
        Report report;
    };
    auto* check = new Pending { load_, *load_, address, report_ };
    webkit_web_view_evaluate_javascript(web_view_, empty_document_check, -1, own_script_world, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            ErrorHolder error;
            auto value = GObjectPtr<JSCValue>::adopt(
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, error.out()));
            auto load = pending->load.lock();
            // Gone with its window, or a later load has begun.
            if (!load || *load != pending->at || !value || !jsc_value_is_boolean(value.get()))
                return;
            if (jsc_value_to_boolean(value.get()))
                guard_callback("page answer", [&] {
                    pending->report(pending->address, BadPageAnswer { BadPageAnswer::Kind::empty, 0, {} });
                });
        },
        check);
}

void PageAnswerWatch::stopped()
{
    ++*load_;
    commit_wait_.stop();
}

} // namespace platform
