#include "engine/event_line.h"

#include "engine/utf8_text.h"

#include <nlohmann/json.hpp>

namespace kestrum_desktop {

namespace {

    constexpr std::string_view local_prefix = "http://127.0.0.1:";
    constexpr std::size_t quoted_characters = 300;
    constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

    // The member `name` of `value` when `value` is an object that has it.
    const nlohmann::json* member(const nlohmann::json& value, const char* name)
    {
        if (!value.is_object())
            return nullptr;
        auto found = value.find(name);
        return found == value.end() ? nullptr : &*found;
    }

    const std::string* string_member(const nlohmann::json& value, const char* name)
    {
        const nlohmann::json* found = member(value, name);
        return found && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
    }

    bool reports_up(const nlohmann::json& event)
    {
        const nlohmann::json* ok = member(event, "ok");
        return ok && ok->is_boolean() && ok->get<bool>();
    }

    // The engine's own failure text: data.message, else message.
    std::string failure_text(const nlohmann::json& event)
    {
        if (const nlohmann::json* data = member(event, "data"))
            if (const std::string* message = string_member(*data, "message"))
                return *message;
        if (const std::string* message = string_member(event, "message"))
            return *message;
        return "未知错误";
    }

    const std::string* reported_address(const nlohmann::json& event)
    {
        const nlohmann::json* data = member(event, "data");
        return data ? string_member(*data, "url") : nullptr;
    }

} // namespace

bool is_local_workbench_address(std::string_view address)
{
    return address.starts_with(local_prefix);
}

EventLineVerdict check_event_line(std::string_view line)
{
    std::string_view trimmed = trim_unicode_white_space(line);
    // One JSON value and nothing after it. The reader would skip a leading
    // byte order mark, which is no part of JSON text.
    nlohmann::json event = trimmed.starts_with(byte_order_mark)
        ? nlohmann::json(nlohmann::json::value_t::discarded)
        : nlohmann::json::parse(trimmed, nullptr, /*allow_exceptions=*/false);
    if (event.is_discarded()) {
        return EventLineRefused {
            "工作台没有正常启动。" + std::string(first_characters(line, quoted_characters)),
            ServerFate::kill,
        };
    }
    if (!reports_up(event))
        return EventLineRefused { failure_text(event), ServerFate::kill };

    const std::string* address = reported_address(event);
    if (!address)
        return EventLineRefused { "工作台没有返回地址", ServerFate::close_input };
    if (!is_local_workbench_address(*address))
        return EventLineRefused { "拒绝打开非本机地址 " + *address, ServerFate::kill };
    return EventLineAccepted { *address };
}

} // namespace kestrum_desktop
