#pragma once

// What the program tells the window shell about itself, fixed at build time.

#include "platform/embedded_asset.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace window {

// Which proxy the windows' web traffic goes through.
enum class NetworkProxy {
    System, // the desktop's settings and the environment's (http_proxy ...)
    None,   // none at all, whatever they say
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;                     // program class, data directory name
    std::string asset_scheme;                   // the custom scheme that serves `assets`
    std::string content_security_policy;        // sent with every asset
    std::span<const platform::EmbeddedAsset> assets;      // served under `asset_scheme`
    std::span<const platform::EmbeddedAsset> window_icon; // one PNG, set on every window; may be empty
    NetworkProxy proxy = NetworkProxy::System;
    // Whether WebKit runs the page processes in its sandbox (bubblewrap):
    // they then see only the system's files, not the user's. Asked once, on
    // the UI thread just before the web context is made, since the sandbox
    // cannot be turned on once a page process has started; it may wait
    // there for a check started earlier. Empty: no sandbox.
    std::function<bool()> page_sandbox;
    // Where WebKit keeps its data and its cache (UTF-8 paths of the
    // application's own folders); none: WebKit's defaults.
    struct WebStorage {
        std::optional<std::string> data_dir;  // none: the data is kept in memory only
        std::optional<std::string> cache_dir; // none: WebKit's default
    };
    std::optional<WebStorage> web_storage;
    // A page process that uses more memory than this (MiB) is ended by
    // WebKit, which reports it as a memory-limit end; none: WebKit's own
    // settings, under which it never ends one.
    std::optional<std::uint32_t> page_memory_limit_mib;
};

// The checked configuration the application is built from.
struct AppContext {
    AppConfig config;
};

} // namespace window
