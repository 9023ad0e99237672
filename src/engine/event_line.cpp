#include "engine/event_line.h"

#include "engine/utf8_text.h"

#include <nlohmann/json.hpp>

#include <utility>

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

    // The server did not start: its line quoted as read, line end included.
    EventLineRefused not_json(std::string_view line)
    {
        return { "工作台没有正常启动。" + std::string(first_characters(line, quoted_characters)), ServerFate::kill };
    }

    const std::string* reported_address(const nlohmann::json& event)
    {
        const nlohmann::json* data = member(event, "data");
        return data ? string_member(*data, "url") : nullptr;
    }

} // namespace

std::optional<url::Url> local_workbench_address(std::string_view address)
{
    if (!address.starts_with(local_prefix))
        return std::nullopt;
    // The prefix alone admits "http://127.0.0.1:8765@elsewhere/", whose host
    // is elsewhere; only the parsed parts tell where the window would go. An
    // empty port or port 80 parses to no port at all: still this machine.
    std::optional<url::Url> parsed = url::parse(address);
    if (!parsed || parsed->scheme != "http" || parsed->host != "127.0.0.1" || !parsed->username.empty()
        || !parsed->password.empty())
        return std::nullopt;
    return parsed;
}

bool is_local_workbench_address(std::string_view address)
{
    return local_workbench_address(address).has_value();
}

EventLineRefused refuse_unended_first_line(std::string_view head)
{
    return not_json(head);
}

EventLineVerdict check_event_line(std::string_view line)
{
    std::string_view trimmed = trim_unicode_white_space(line);
    // One JSON value and nothing after it, read with its length. The reader
    // takes a NUL byte for the end of its input, so "{...}\0more" would pass
    // as one value; a raw NUL is never part of JSON text anyway. It would
    // also skip a leading byte order mark, which is no part of JSON text.
    bool unreadable = trimmed.starts_with(byte_order_mark) || trimmed.find('\0') != std::string_view::npos;
    nlohmann::json event = unreadable
        ? nlohmann::json(nlohmann::json::value_t::discarded)
        : nlohmann::json::parse(trimmed.begin(), trimmed.end(), nullptr, /*allow_exceptions=*/false);
    if (event.is_discarded())
        return not_json(line);
    if (!reports_up(event))
        return EventLineRefused { failure_text(event), ServerFate::kill };

    const std::string* address = reported_address(event);
    if (!address)
        return EventLineRefused { "工作台没有返回地址", ServerFate::close_input };
    std::optional<url::Url> local = local_workbench_address(*address);
    if (!local)
        return EventLineRefused { "拒绝打开非本机地址 " + *address, ServerFate::kill };
    return EventLineAccepted { *address, std::move(*local) };
}

} // namespace kestrum_desktop
