/*
 * Compiles the rule list into a WebKit content filter and adds it to the window's content manager.
 * The constructor only settles the folder and keeps the rules; start() begins the asynchronous
 * save, whose callback adds the filter, opens the gate and reports. Gate and callback share one
 * State, so the callback can still run after the gate is gone.
 */
#include "platform/gtk/content_filter.h"

#include "platform/callback_guard.h"
#include "platform/gtk/glib_holders.h"

namespace platform {

namespace {

constexpr const char* filter_id = "window-requests";

} // namespace

struct ContentFilterGate::State {
    GObjectPtr<WebKitUserContentManager> manager;
    GObjectPtr<GCancellable> cancellable;
    std::filesystem::path temporary_store; // removed with the gate
    std::function<void(std::optional<std::string>)> on_done;
    std::string store_dir;
    std::string rules;
    bool started = false;
    bool ready = false;
    // Cleared by the destructor; the callback reads it before it touches the manager or calls
    // `on_done`.
    bool alive = true;
};

namespace {

using ContentFilterHolder = RefHolder<WebKitUserContentFilter, webkit_user_content_filter_ref, webkit_user_content_filter_unref>;

} // namespace

ContentFilterGate::ContentFilterGate(WebKitUserContentManager* manager, std::string rules, std::string store_dir,
    const std::string& temporary_prefix, std::function<void(std::optional<std::string>)> on_done)
    : state_(std::make_shared<State>())
{
    state_->manager = GObjectPtr<WebKitUserContentManager>::retain(manager);
    state_->cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    state_->on_done = std::move(on_done);
    if (store_dir.empty()) {
        ErrorHolder error;
        GCharHolder made(g_dir_make_tmp((temporary_prefix + "filter-XXXXXX").c_str(), error.out()));
        if (!made) {
            // This report comes while the constructor still runs. `store_dir` in the state stays
            // empty, which later turns start() into a no-op, so there is no second report.
            auto fail = state_->on_done;
            fail("no folder for the request filter: " + error.message());
            return;
        }
        store_dir = made.get();
        // Set only for a folder made here: a folder the caller named is never removed.
        state_->temporary_store = store_dir;
    }

    state_->store_dir = store_dir;
    state_->rules = std::move(rules);
}

void ContentFilterGate::start()
{
    if (state_->started || state_->store_dir.empty())
        return;
    state_->started = true;
    auto store = GObjectPtr<WebKitUserContentFilterStore>::adopt(webkit_user_content_filter_store_new(state_->store_dir.c_str()));
    const std::string& rules = state_->rules;
    // g_bytes_new copies the text, so the save does not depend on the string in the state.
    auto source = BytesHolder::adopt(g_bytes_new(rules.data(), rules.size()));
    webkit_user_content_filter_store_save(store.get(), filter_id, source.get(), state_->cancellable.get(),
        [](GObject* object, GAsyncResult* result, gpointer data) noexcept {
            // Takes back the heap-allocated shared_ptr given as user data below. It is freed on
            // every way out, and until then it keeps the State alive, even if `on_done` destroys
            // the gate.
            std::unique_ptr<std::shared_ptr<State>> owned(static_cast<std::shared_ptr<State>*>(data));
            guard_callback("request filter", [&] {
                State& state = **owned;
                ErrorHolder error;
                auto filter = ContentFilterHolder::adopt(webkit_user_content_filter_store_save_finish(
                    WEBKIT_USER_CONTENT_FILTER_STORE(object), result, error.out()));
                // A cancelled save also ends up here, with an error; the gate is gone then, and
                // nobody is told.
                if (!state.alive)
                    return;
                if (!filter) {
                    state.on_done("the request filter could not be compiled: " + error.message());
                    return;
                }
                webkit_user_content_manager_add_filter(state.manager.get(), filter.get());
                // The filter is loaded; a temporary store has done its job and
                // goes now, as the program ends without tidying up.
                if (!state.temporary_store.empty()) {
                    std::error_code ignored;
                    std::filesystem::remove_all(state.temporary_store, ignored);
                    state.temporary_store.clear();
                }
                // Set after the filter is added and before the report, so `on_done` already finds
                // ready() true. After a failure it stays false.
                state.ready = true;
                state.on_done(std::nullopt);
            });
        },
        new std::shared_ptr<State>(state_));
}

ContentFilterGate::~ContentFilterGate()
{
    // Cancelling does not take the callback back: it still runs later, and this flag is what makes
    // it leave without effect.
    state_->alive = false;
    g_cancellable_cancel(state_->cancellable.get());
    if (!state_->temporary_store.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(state_->temporary_store, ignored);
    }
}

bool ContentFilterGate::ready() const { return state_->ready; }

} // namespace platform
