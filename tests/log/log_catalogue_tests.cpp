// docs/log.md lists every line of the log and, for each, the files that
// compose it. The catalogue stays honest about the code: each file it names
// exists, and the first one holds the line's fixed start as the start of a
// string, so a line that moves, or whose opening words change, fails here
// until the catalogue follows.

#include "support/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using test_support::read_file;

namespace {

// The texts between backticks in `cell`.
std::vector<std::string> quoted(const std::string& cell)
{
    std::vector<std::string> texts;
    for (std::size_t open = cell.find('`'); open != std::string::npos;) {
        std::size_t close = cell.find('`', open + 1);
        if (close == std::string::npos)
            break;
        texts.push_back(cell.substr(open + 1, close - open - 1));
        open = cell.find('`', close + 1);
    }
    return texts;
}

// What a line always starts with: its sample up to the first part that
// varies (a placeholder, "…", a number), at most its first two words.
std::string fixed_start(const std::string& sample)
{
    std::size_t end = sample.find_first_of("<0123456789");
    end = std::min(end, sample.find("\u2026"));
    std::istringstream words(sample.substr(0, end));
    std::string start;
    std::string word;
    for (int taken = 0; taken < 2 && words >> word; ++taken)
        start += (start.empty() ? "" : " ") + word;
    return start;
}

// What in `catalogue` does not hold for the sources under `root`; one text
// per fault.
std::vector<std::string> catalogue_faults(const std::string& catalogue, const fs::path& root)
{
    std::vector<std::string> faults;
    for (const auto& row : test_support::lines_of(catalogue)) {
        if (row.rfind("| `", 0) != 0)
            continue;
        const std::size_t last = row.rfind(" | ");
        const std::string line = quoted(row.substr(0, row.find(" | "))).front();
        std::vector<std::string> files;
        for (const auto& text : quoted(last == std::string::npos ? "" : row.substr(last)))
            if (text.rfind("src/", 0) == 0)
                files.push_back(text);
        if (files.empty()) {
            faults.push_back(line + ": names no file");
            continue;
        }
        for (const auto& file : files)
            if (!fs::is_regular_file(root / file))
                faults.push_back(line + ": " + file + " does not exist");
        const std::string start = fixed_start(line);
        const std::string source = read_file(root / files.front());
        if (!start.empty() && source.find('"' + start) == std::string::npos
            && source.find('\'' + start) == std::string::npos)
            faults.push_back(line + ": " + files.front() + " does not start a text with \"" + start + "\"");
    }
    return faults;
}

} // namespace

TEST(LogCatalogue, EveryLineNamesFilesThatExistAndTheFirstHoldsItsStart)
{
    const fs::path root = KESTRUM_SOURCE_ROOT;
    const std::string catalogue = read_file(root / "docs/log.md");
    ASSERT_NE(catalogue.find("| line | meaning | written in |"), std::string::npos);
    EXPECT_EQ(catalogue_faults(catalogue, root), std::vector<std::string> {});
}

TEST(LogCatalogue, ALineThatDriftedFromItsFileIsFound)
{
    test_support::TempDir root;
    test_support::write_file(root / "src/a.cpp", "log.write(\"page loaded \" + address);\nrun(\"'workbench rendered'\");\n");
    struct Case {
        const char* row;
        std::vector<std::string> faults;
    } cases[] = {
        { "| `page loaded <address>` | a page | `src/a.cpp` |", {} },
        { "| `workbench rendered` / `unexpected page: …` | the check | `src/a.cpp` |", {} },
        { "| `<where>: <what went wrong>` | a report | `src/a.cpp` |", {} },
        { "| `page loaded <address>` | a page | `src/b.cpp` |",
            { "page loaded <address>: src/b.cpp does not exist",
                "page loaded <address>: src/b.cpp does not start a text with \"page loaded\"" } },
        { "| `page shown <address>` | a page | `src/a.cpp` |",
            { "page shown <address>: src/a.cpp does not start a text with \"page shown\"" } },
        { "| `loaded page 42` | a page | `src/a.cpp` |",
            { "loaded page 42: src/a.cpp does not start a text with \"loaded page\"" } },
        { "| `page loaded <address>` | a page |", { "page loaded <address>: names no file" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(catalogue_faults(c.row, root.path()), c.faults) << c.row;
}
