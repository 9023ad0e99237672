#include "guard/page_load_check.h"

#include "guard/window_addresses.h"
#include "log/bounded_text.h"

#include <nlohmann/json.hpp>

#include <string_view>

namespace kestrum_desktop {

std::string short_page_address(const url::Url& address)
{
    std::string text = address.scheme + "://" + address.host.value_or("");
    if (address.port)
        text += ":" + std::to_string(*address.port);
    return text + address.path;
}

std::string page_loaded_line(const url::Url& address)
{
    // A page can navigate itself to addresses of any length, many times a
    // second; the log keeps only the start of each.
    constexpr std::size_t logged_address_bytes = 2048;
    return "page loaded " + cut_to_bytes(short_page_address(address), logged_address_bytes);
}

std::string clean_render_answer(std::string answer)
{
    auto first = answer.find_first_not_of('"');
    if (first == std::string::npos)
        return {};
    answer = answer.substr(first, answer.find_last_not_of('"') - first + 1);

    std::string line;
    line.reserve(answer.size());
    for (std::size_t i = 0; i < answer.size(); ++i) {
        if (answer[i] == '\\' && i + 1 < answer.size() && answer[i + 1] == 'n') {
            line += ' ';
            ++i;
        } else {
            line += answer[i];
        }
    }
    return line;
}

std::string render_check_for(const url::Url& address)
{
    std::string href = address.href();
    href = href.substr(0, href.find('#'));
    return "location.href.split('#')[0] === " + nlohmann::json(href).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
        + " ? (" + render_check_script + ") : null";
}

void on_page_loaded(const url::Url& address, DiagnosticLog& log, const ScriptRunner& run_script)
{
    if (!log.is_open())
        return;
    std::string href = address.href();
    const std::string page = href.substr(0, href.find_first_of("?#"));
    log.write_page_line(page_loaded_line(address), page);

    // The fragment plays no part; a query makes it another page.
    bool workbench_root = is_workbench_page(address) && address.path == "/" && !address.query;
    if (!workbench_root || !run_script)
        return;
    run_script(render_check_for(address), [&log, page](std::string answer) {
        // Asked of another document: it says nothing of this page.
        if (std::string_view(answer) == std::string_view("null"))
            return;
        log.write_page_line(clean_render_answer(std::move(answer)), page);
    });
}

} // namespace kestrum_desktop
