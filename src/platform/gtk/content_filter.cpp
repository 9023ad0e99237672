#include "platform/gtk/content_filter.h"

#include "platform/callback_guard.h"
#include "platform/gtk/glib_holders.h"

#include <nlohmann/json.hpp>

namespace platform {

namespace {

constexpr const char* filter_id = "window-requests";

nlohmann::json block_everything()
{
    return { { "trigger", { { "url-filter", ".*" } } }, { "action", { { "type", "block" } } } };
}

nlohmann::json allow(const std::string& url_filter)
{
    return { { "trigger", { { "url-filter", url_filter } } }, { "action", { { "type", "ignore-previous-rules" } } } };
}

// Content-blocker patterns have no alternation: one rule per form. The
// host must be followed by a port or the path, so "127.0.0.1.other" and
// "127.0.0.1:x@other" (user info) never match.
std::string regex_escape(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        if (std::string_view("\\^$.*+?()[]{}|/").find(c) != std::string_view::npos)
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

} // namespace

std::string content_filter_rules(const std::string& asset_scheme)
{
    nlohmann::json rules = nlohmann::json::array({ block_everything() });
    rules.push_back(allow("^" + regex_escape(asset_scheme) + ":"));
    for (const char* scheme : { "http", "https", "ws", "wss" }) {
        rules.push_back(allow(std::string("^") + scheme + "://127\\.0\\.0\\.1/"));
        rules.push_back(allow(std::string("^") + scheme + "://127\\.0\\.0\\.1:[0-9]+/"));
    }
    for (const char* scheme : { "data", "blob", "about" })
        rules.push_back(allow(std::string("^") + scheme + ":"));
    // A pop-up never loads here: the window's new-window handler refuses it
    // and hands what the user clicked to the desktop, so the filter lets it
    // reach that handler.
    nlohmann::json popups = allow(".*");
    popups["trigger"]["resource-type"] = nlohmann::json::array({ "popup" });
    rules.push_back(popups);
    return rules.dump();
}

struct ContentFilterGate::State {
    GObjectPtr<WebKitUserContentManager> manager;
    GObjectPtr<GCancellable> cancellable;
    std::filesystem::path temporary_store; // removed with the gate
    std::function<void(std::optional<std::string>)> on_done;
    std::string store_dir;
    std::string asset_scheme;
    bool started = false;
    bool ready = false;
    bool alive = true;
};

namespace {

using ContentFilterHolder = RefHolder<WebKitUserContentFilter, webkit_user_content_filter_ref, webkit_user_content_filter_unref>;

} // namespace

ContentFilterGate::ContentFilterGate(WebKitUserContentManager* manager, const std::string& asset_scheme,
    std::string store_dir, std::function<void(std::optional<std::string>)> on_done)
    : state_(std::make_shared<State>())
{
    state_->manager = GObjectPtr<WebKitUserContentManager>::retain(manager);
    state_->cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    state_->on_done = std::move(on_done);
    if (store_dir.empty()) {
        ErrorHolder error;
        GCharHolder made(g_dir_make_tmp("kestrum-filter-XXXXXX", error.out()));
        if (!made) {
            auto fail = state_->on_done;
            fail("no folder for the request filter: " + error.message());
            return;
        }
        store_dir = made.get();
        state_->temporary_store = store_dir;
    }

    state_->store_dir = store_dir;
    state_->asset_scheme = asset_scheme;
}

void ContentFilterGate::start()
{
    if (state_->started || state_->store_dir.empty())
        return;
    state_->started = true;
    auto store = GObjectPtr<WebKitUserContentFilterStore>::adopt(webkit_user_content_filter_store_new(state_->store_dir.c_str()));
    std::string rules = content_filter_rules(state_->asset_scheme);
    auto source = BytesHolder::adopt(g_bytes_new(rules.data(), rules.size()));
    webkit_user_content_filter_store_save(store.get(), filter_id, source.get(), state_->cancellable.get(),
        [](GObject* object, GAsyncResult* result, gpointer data) noexcept {
            std::unique_ptr<std::shared_ptr<State>> owned(static_cast<std::shared_ptr<State>*>(data));
            guard_callback("request filter", [&] {
                State& state = **owned;
                ErrorHolder error;
                auto filter = ContentFilterHolder::adopt(webkit_user_content_filter_store_save_finish(
                    WEBKIT_USER_CONTENT_FILTER_STORE(object), result, error.out()));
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
                state.ready = true;
                state.on_done(std::nullopt);
            });
        },
        new std::shared_ptr<State>(state_));
}

ContentFilterGate::~ContentFilterGate()
{
    state_->alive = false;
    g_cancellable_cancel(state_->cancellable.get());
    if (!state_->temporary_store.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(state_->temporary_store, ignored);
    }
}

bool ContentFilterGate::ready() const { return state_->ready; }

} // namespace platform
