#include "splash/splash_state.h"

#include <nlohmann/json.hpp>

namespace kestrum_desktop {

std::string to_wire(const SplashState& state)
{
    // nlohmann::json keeps object members sorted by name: detail, kind, text.
    nlohmann::json object = {
        { "detail", state.detail },
        { "kind", state.kind },
        { "text", state.text },
    };
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string splash_apply_script(const std::string& wire)
{
    return "window.krSplash && window.krSplash.apply(" + wire + ")";
}

} // namespace kestrum_desktop
