/*
 * Sorts each line into a kind by its leading words, then counts it against two limits kept in
 * maps: one for the kind over all pages, one for the kind on a single page. The stretch's start
 * and the left-out count are read from the kind's entry alone. No timer runs: a stretch ends when
 * a later line of its kind arrives, so summaries() collects counts still pending.
 */
#include "log/page_line_budget.h"

#include <utility>

namespace kestrum_desktop {

namespace {

    bool is_kind_word(std::string_view word)
    {
        if (word.empty())
            return false;
        for (char c : word)
            if (!((c >= 'a' && c <= 'z') || c == '-'))
                return false;
        return true;
    }

} // namespace

std::string page_line_kind(std::string_view line)
{
    std::string kind;
    for (int words = 0; words < 2 && !line.empty(); ++words) {
        std::size_t end = line.find(' ');
        std::string_view word = line.substr(0, end);
        // "refused: ..." ends the kind; "https://..." is no word of it.
        bool last = word.ends_with(':');
        if (last)
            word.remove_suffix(1);
        // An empty word fails too, so a line starting with a space is "other".
        if (!is_kind_word(word))
            break;
        if (!kind.empty())
            kind += ' ';
        kind += word;
        if (last || end == std::string_view::npos)
            break;
        line.remove_prefix(end + 1);
    }
    return kind.empty() ? std::string("other") : kind;
}

std::string PageLineBudget::summary(const std::string& kind, std::size_t left_out)
{
    return "left out: " + std::to_string(left_out) + " more \"" + kind + "\" lines";
}

std::vector<std::string> PageLineBudget::admit(std::string line, const std::string& page)
{
    auto now = clock_();
    std::string name = page_line_kind(line);
    auto [it, fresh] = kinds_.try_emplace(name, Kind { now });
    Kind& kind = it->second;
    std::vector<std::string> lines;
    if (!fresh && now - kind.began >= stretch) {
        if (kind.left_out > 0)
            lines.push_back(summary(name, kind.left_out));
        kind = Kind { now };
        // The line feed closes the kind's name, so ending "page" spares the entries of "page
        // loaded".
        std::erase_if(pages_, [&](const auto& entry) { return entry.first.starts_with(name + '\n'); });
    }
    Kind& on_page = pages_.try_emplace(name + '\n' + page, Kind { now }).first->second;
    // Four pages with five lines each use up the kind's 20; a fifth page then gets none.
    if (kind.written < lines_per_stretch_all && on_page.written < lines_per_stretch) {
        ++kind.written;
        ++on_page.written;
        lines.push_back(std::move(line));
    } else {
        ++kind.left_out;
    }
    return lines;
}

std::vector<std::string> PageLineBudget::summaries()
{
    std::vector<std::string> lines;
    // Taking the count resets it, so the next stretch does not report it again.
    for (auto& [name, kind] : kinds_)
        if (kind.left_out > 0)
            lines.push_back(summary(name, std::exchange(kind.left_out, 0)));
    return lines;
}

} // namespace kestrum_desktop
