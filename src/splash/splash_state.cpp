/*
 * Turns a splash state into JSON and wraps such JSON in a script that delivers it to the page.
 * to_wire() takes the title from card_headline(), and its result serves as the wire argument of
 * splash_apply_script(). Both replace malformed UTF-8 instead of letting dump() throw.
 */
#include "splash/splash_state.h"

#include <nlohmann/json.hpp>

namespace kestrum_desktop {

std::string card_headline(ErrorCard card)
{
    switch (card) {
    case ErrorCard::engine_stopped:
        return "本地引擎已停止";
    case ErrorCard::page_process:
        return "工作台页面无法显示";
    case ErrorCard::workbench_load:
    case ErrorCard::request_filter:
        return "工作台没能打开";
    case ErrorCard::none:
    case ErrorCard::startup:
        break;
    }
    return {};
}

std::string to_wire(const SplashState& state)
{
    // nlohmann::json keeps object members sorted by name: detail, kind, seq, text, title.
    nlohmann::json object = {
        { "detail", state.detail },
        { "kind", state.kind },
        { "text", state.text },
    };
    if (state.seq != 0)
        object["seq"] = state.seq;
    if (std::string headline = card_headline(state.card); !headline.empty())
        object["title"] = headline;
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string splash_apply_script(const std::string& wire, const std::string& own_scheme)
{
    auto text = [](const std::string& value) {
        return nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    // The wire text is quoted a second time, so {"kind":"error"} arrives as one string, not an
    // object; the closing undefined is the script's value.
    return "location.protocol === " + text(own_scheme + ":") + " && document.dispatchEvent(new CustomEvent("
        + "\"kestrum-splash-state\", { detail: " + text(wire) + " })), undefined";
}

} // namespace kestrum_desktop
