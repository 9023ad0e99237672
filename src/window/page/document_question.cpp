/*
 * Puts a question to the page as an async function, and carries the callback and the load count at
 * the time of asking in a heap record until the answer comes.
 */
#include "window/page/document_question.h"

#include "platform/callback_guard.h"
#include "platform/gtk/glib_holders.h"
#include "platform/gtk/gobject_ptr.h"
#include "window/window.h"

namespace window {

void ask_document(WebKitWebView* web_view, const char* question, const LoadGeneration& load,
    std::function<void(JSCValue* answer)> on_answer)
{
    // Owned by the call until its completion takes it into a unique_ptr. Its weak pointer lets a
    // late answer find the counter gone.
    struct Pending {
        std::weak_ptr<int> load;
        int at;
        std::function<void(JSCValue*)> on_answer;
    };
    webkit_web_view_call_async_javascript_function(web_view, question, -1, nullptr, own_script_world, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            platform::ErrorHolder error;
            // Finished before the load is checked, so the result is released even when the answer
            // is dropped.
            auto value = platform::GObjectPtr<JSCValue>::adopt(
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, error.out()));
            auto current = pending->load.lock();
            // Gone with its window, or a later load has begun.
            if (!current || *current != pending->at || !value)
                return;
            platform::guard_callback("page answer", [&] { pending->on_answer(value.get()); });
        },
        new Pending { load.watch(), load.now(), std::move(on_answer) });
}

} // namespace window
