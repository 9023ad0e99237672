/*
 * Compiles the rule list into a WebKit content filter and adds it to the window's content manager.
 * start() picks a folder and launches the asynchronous save; its callback either adds the filter
 * and sets `ready`, or records a failure that retry() can start over from. Both share a State that
 * outlives the gate while a save is under way.
 */
#include "window/navigation/content_filter.h"

#include "platform/callback_guard.h"
#include "platform/gtk/glib_holders.h"
#include "platform/path_service.h"
#include "window/app/web_folders.h"

#include <glib/gstdio.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace window {

namespace {

constexpr const char* filter_id = "window-requests";

using ContentFilterHolder = platform::RefHolder<WebKitUserContentFilter, webkit_user_content_filter_ref, webkit_user_content_filter_unref>;

// Errors are swallowed, as this also runs from a destructor. Clearing the path makes a second call
// do nothing.
void remove_folder(std::filesystem::path& folder)
{
    if (folder.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    folder.clear();
}

} // namespace

// Held by the gate and by each pending save, so the callback can still read `alive` after the gate
// is gone.
struct ContentFilterGate::State {
    platform::GObjectPtr<WebKitUserContentManager> manager;
    platform::GObjectPtr<GCancellable> cancellable;
    std::filesystem::path temporary_store; // removed with the gate
    std::function<void(std::optional<std::string>)> on_done;
    std::string own_store;
    std::string temporary_prefix;
    std::string rules;
    std::optional<std::string> failure;
    bool started = false;
    bool ready = false;
    bool alive = true;

    // The reason is stored before `on_done` runs, so the callback already sees it in failure() and
    // may call retry().
    void fail(std::string reason)
    {
        failure = reason;
        on_done(std::move(reason));
    }

    // The program's own folder when it can be made, else a private
    // temporary one; nothing (and the reason) when neither can.
    std::optional<std::string> store_folder()
    {
        std::string why_not_own;
        if (!own_store.empty() && !is_utf8_path(own_store)) {
            why_not_own = "its folder is not named in UTF-8; ";
        } else if (!own_store.empty()) {
            // Also succeeds when the folder is already there; 0700 keeps a newly made one to the
            // user.
            if (g_mkdir_with_parents(own_store.c_str(), 0700) == 0)
                return own_store;
            why_not_own = own_store + ": " + std::strerror(errno) + "; ";
        }
        // TMPDIR as it is now, not as GLib saw it first.
        std::string pattern = (platform::temp_dir() / (temporary_prefix + "filter-XXXXXX")).string();
        // WebKit takes a store only by a UTF-8 path, and ends the program on another.
        if (!is_utf8_path(pattern)) {
            fail("no folder for the request filter: " + why_not_own + "the temporary folder is not named in UTF-8");
            return std::nullopt;
        }
        // Replaces the XXXXXX in `pattern` with the name it made, so `pattern` is the real folder
        // from here on.
        if (!g_mkdtemp_full(pattern.data(), 0700)) {
            fail("no folder for the request filter: " + why_not_own + pattern + ": " + std::strerror(errno));
            return std::nullopt;
        }
        temporary_store = pattern;
        return pattern;
    }
};

// Takes its own reference to `manager` and compiles nothing until start().
ContentFilterGate::ContentFilterGate(WebKitUserContentManager* manager, std::string rules, std::string store_dir,
    std::string temporary_prefix, std::function<void(std::optional<std::string>)> on_done)
    : state_(std::make_shared<State>())
{
    state_->manager = platform::GObjectPtr<WebKitUserContentManager>::retain(manager);
    state_->cancellable = platform::GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    state_->on_done = std::move(on_done);
    state_->own_store = std::move(store_dir);
    state_->temporary_prefix = std::move(temporary_prefix);
    state_->rules = std::move(rules);
}

// When no folder can be had, `on_done` has already run with the reason, inside this very call;
// otherwise it runs later from the save's callback.
void ContentFilterGate::start()
{
    if (state_->started)
        return;
    state_->started = true;
    state_->failure.reset();
    auto folder = state_->store_folder();
    if (!folder)
        return;
    auto store = platform::GObjectPtr<WebKitUserContentFilterStore>::adopt(webkit_user_content_filter_store_new(folder->c_str()));
    const std::string& rules = state_->rules;
    // GBytes takes a copy of the text; `rules` stays in the State for a retry.
    auto source = platform::BytesHolder::adopt(g_bytes_new(rules.data(), rules.size()));
    webkit_user_content_filter_store_save(store.get(), filter_id, source.get(), state_->cancellable.get(),
        [](GObject* object, GAsyncResult* result, gpointer data) noexcept {
            // Takes back the heap-allocated shared_ptr passed as user data, so it is freed on
            // every path, early returns included.
            std::unique_ptr<std::shared_ptr<State>> owned(static_cast<std::shared_ptr<State>*>(data));
            platform::guard_callback("request filter", [&] {
                State& state = **owned;
                platform::ErrorHolder error;
                auto filter = ContentFilterHolder::adopt(webkit_user_content_filter_store_save_finish(
                    WEBKIT_USER_CONTENT_FILTER_STORE(object), result, error.out()));
                // The gate was destroyed meanwhile: its destructor has removed the folder, and
                // `on_done` must not be called any more.
                if (!state.alive)
                    return;
                // Loaded or not, a temporary store has done its job and goes
                // now, as the program ends without tidying up; a retry makes
                // a new one.
                remove_folder(state.temporary_store);
                if (!filter) {
                    state.fail("the request filter could not be compiled: " + error.message());
                    return;
                }
                // Added and marked ready before `on_done`, so a page let through from there meets
                // the filter.
                webkit_user_content_manager_add_filter(state.manager.get(), filter.get());
                state.ready = true;
                state.on_done(std::nullopt);
            });
        },
        new std::shared_ptr<State>(state_));
}

// Works only after a failed attempt. start() clears `failure`, so a call during a running attempt
// does nothing and no two saves overlap.
void ContentFilterGate::retry()
{
    if (state_->ready || !state_->failure)
        return;
    state_->started = false;
    start();
}

ContentFilterGate::~ContentFilterGate()
{
    // Set before the cancel: however the save ends, its callback sees a dead gate and leaves
    // `on_done` alone.
    state_->alive = false;
    g_cancellable_cancel(state_->cancellable.get());
    remove_folder(state_->temporary_store);
}

bool ContentFilterGate::ready() const { return state_->ready; }

// Empty before the first attempt, while one is running and after success; ready() tells the last
// case apart.
std::optional<std::string> ContentFilterGate::failure() const { return state_->failure; }

} // namespace window
