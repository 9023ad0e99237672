/*
 * Answers page requests for the embedded assets out of memory. register_asset_scheme ties the
 * configured scheme to serve, which WebKit then calls for each request; serve_asset looks the path
 * up and unpacks the asset, and finish wraps the bytes in a response. Failures are answered too,
 * as 404, 500 or a load error. The callback holds a plain pointer to the AppCore, so the core must
 * outlive the web context's use of the scheme.
 */
#include "window/app/app_core.h"

#include "platform/callback_guard.h"

#include <libsoup/soup.h>

#include <algorithm>

namespace window {

namespace {

void finish(WebKitURISchemeRequest* request, const AppConfig& config, int status, const char* reason,
    std::string body, std::string_view content_type)
{
    // Taken before the move below, which leaves body unspecified.
    auto size = static_cast<gint64>(body.size());
    // The GBytes owns the string it points into.
    auto* owned = new std::string(std::move(body));
    // The stream holds the bytes and the response holds the stream, so the string is deleted only
    // when the last of them is released, which may be after this function has returned.
    auto bytes = platform::BytesHolder::adopt(g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned));
    auto stream = platform::GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));

    auto response = platform::GObjectPtr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), size));
    webkit_uri_scheme_response_set_status(response.get(), status, reason);
    webkit_uri_scheme_response_set_content_type(response.get(), std::string(content_type).c_str());

    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // With headers of its own the response takes its type from them.
    soup_message_headers_append(headers, "Content-Type", std::string(content_type).c_str());
    // Error answers pass through here as well, so they carry the same policy as the assets.
    soup_message_headers_append(headers, "Content-Security-Policy", config.content_security_policy.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response.get(), headers); // takes ownership

    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve_asset(WebKitURISchemeRequest* request, const AppConfig& config)
{
    std::string_view path = webkit_uri_scheme_request_get_path(request);

    auto asset = std::find_if(config.assets.begin(), config.assets.end(),
        [&](const platform::EmbeddedAsset& candidate) { return candidate.path == path; });
    if (asset == config.assets.end()) {
        finish(request, config, 404, "Not Found", "not found", "text/plain; charset=utf-8");
        return;
    }
    // Unpacked anew for each request; no unpacked copy is kept.
    auto content = platform::decompress(*asset);
    if (!content) {
        finish(request, config, 500, "Internal Server Error", "damaged asset", "text/plain; charset=utf-8");
        return;
    }
    finish(request, config, 200, "OK", std::move(*content), platform::content_type_for(path));
}

void serve(WebKitURISchemeRequest* request, gpointer data) noexcept
{
    const auto& config = static_cast<AppCore*>(data)->context.config;
    // The lambda returns only true, so false means that an exception ended it. None may leave this
    // function, which is noexcept and called from C.
    bool served = platform::guard_callback("asset scheme", [&] {
        serve_asset(request, config);
        return true;
    }, false);
    if (!served) {
        // A request left unanswered would leave its page loading forever.
        auto error = platform::ErrorHolder();
        g_set_error_literal(error.out(), G_IO_ERROR, G_IO_ERROR_FAILED, "the asset could not be served");
        webkit_uri_scheme_request_finish_error(request, *error.out());
    }
}

} // namespace

void register_asset_scheme(AppCore& core)
{
    // The web context must already be set, and the scheme registered before a page asks for it.
    WebKitWebContext* context = core.web_context.get();
    const char* scheme = core.context.config.asset_scheme.c_str();
    webkit_web_context_register_uri_scheme(context, scheme, serve, &core, nullptr);

    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Secure: no mixed-content downgrade. Local: pages from the network can
    // neither load nor link into the embedded pages.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_local(security, scheme);
}

} // namespace window
