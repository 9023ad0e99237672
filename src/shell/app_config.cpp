#include "shell/app_config.h"

#include "window/app/web_folders.h"
#include "shell/identity.h"
#include "shell/page_memory_limit.h"
#include "shell/page_sandbox_check.h"
#include "shell/window_icon.h"
#include "splash/splash_assets.h"

namespace kestrum_desktop {

namespace {

    // The bridge uses WebKit's script-message channel, which connect-src does
    // not govern, so the pages need no connection of their own at all.
    constexpr const char* content_security_policy
        = "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; font-src 'self'; "
          "connect-src 'none'";

} // namespace

window::AppConfig app_config()
{
    window::AppConfig config;
    config.product_name = identity::product_name;
    config.version = identity::version;
    config.identifier = identity::identifier;
    config.asset_scheme = "kestrum";
    config.content_security_policy = content_security_policy;
    config.assets = splash_assets();
    config.window_icon = window_icon();
    // The window talks to 127.0.0.1 only: no proxy, whatever http_proxy and
    // the desktop's settings say. The engine keeps its environment.
    config.proxy = window::NetworkProxy::None;
    // The pages run the user's designs, agents and plug-ins: a page process
    // taken over by one of them must not reach the user's files.
    config.page_sandbox = [] { return page_sandbox_verdict().on; };
    // WebKit's data and cache in the application's own folders, as the
    // program chose them for the process at its start (web_folders.h).
    if (const window::WebFolders& folders = window::web_folders(); folders.settled) {
        window::AppConfig::WebStorage storage;
        if (folders.data)
            storage.data_dir = folders.data->string();
        if (folders.cache)
            storage.cache_dir = folders.cache->string();
        config.web_storage = storage;
    }
    // A page that grows without bound is ended (and the window tells the
    // user) before the machine runs out of memory.
    config.page_memory_limit_mib = page_memory_limit_mib();
    return config;
}

} // namespace kestrum_desktop
