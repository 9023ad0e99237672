#include "guard/page_load_check.h"

#include "log/bounded_text.h"
#include "log/log.h"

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

void on_page_loaded(platform::Window& window, const std::optional<std::filesystem::path>& log_path,
    const url::Url& address, platform::PageLoadEvent event)
{
    if (event != platform::PageLoadEvent::Finished || !log_path)
        return;
    write_log_line(*log_path, page_loaded_line(address));

    bool workbench_root = address.host == "127.0.0.1" && address.path == "/" && !address.query;
    if (!workbench_root)
        return;
    window.evaluate_script(render_check_script, [log_path = *log_path](std::string answer) {
        write_log_line(log_path, clean_render_answer(std::move(answer)));
    });
}

} // namespace kestrum_desktop
