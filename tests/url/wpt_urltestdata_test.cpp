// Runs every case of the web-platform-tests URL data against the parser:
// each input, with its base, must parse or fail as listed, and every part of
// a parsed address must be the one browsers give.

#include "url/components.h"
#include "url/url.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Reads a JSON list of cases, runs each through url::parse and compares the result part by part. A
// second file names inputs that are expected to differ, and the test holds that list to account
// both ways: an unlisted case must pass, and a listed one must fail and must occur in the data.
// check_case returns its finding as text instead of failing by itself, which lets the test weigh
// it against the list. A data file that is missing or malformed gives a value that is not an
// array, which stops the test at its start.
json load_test_data() {
    std::ifstream in(KESTRUM_URLTESTDATA_PATH);
    if (!in) return json();
    return json::parse(in, nullptr, /*allow_exceptions=*/false);
}

// Each line: a JSON string holding the input, then the reason.
std::set<std::string> load_known_differences() {
    // A file that cannot be opened gives an empty set, so each differing case is then reported as
    // an ordinary failure.
    std::set<std::string> inputs;
    std::ifstream in(KESTRUM_IDNA_KNOWN_DIFFERENCES_PATH);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // Starts after the opening quote and steps over a backslash together with the character it
        // escapes, so an escaped quote does not end the string. In "a\"b" the scan goes 1, 2, 4, 5
        // and stops at the real closing quote.
        std::size_t end = 1;
        while (end < line.size() && line[end] != '"') end += (line[end] == '\\') ? 2 : 1;
        const json input = json::parse(line.substr(0, end + 1), nullptr, false);
        if (input.is_string()) inputs.insert(input.get<std::string>());
        else ADD_FAILURE() << "unreadable known-difference line: " << line;
    }
    return inputs;
}

// Dumping as JSON escapes quotes and control characters, so tabs and line ends in an input stay
// visible in messages, in the same notation that the known-differences file uses.
std::string quoted(const std::string& text) { return json(text).dump(); }

// Empty when the case holds; otherwise what went wrong.
std::string check_case(const json& test) {
    const std::string input = test.at("input").get<std::string>();
    const bool expect_failure = test.value("failure", false);

    std::optional<url::Url> base;
    if (test.contains("base") && test.at("base").is_string()) {
        base = url::parse(test.at("base").get<std::string>());
        // When failure is expected, a base that does not parse already satisfies the case, and the
        // input is not tried.
        if (!base) return expect_failure ? "" : "base does not parse";
    }
    const std::optional<url::Url> parsed = url::parse(input, base ? &*base : nullptr);
    if (expect_failure) return parsed ? "parses to " + quoted(parsed->href()) + " but must fail" : "";
    if (!parsed) return "does not parse";

    // The names are the keys used in the data, so each value is looked up by its own name.
    const std::vector<std::pair<const char*, std::string>> actual = {
        {"href", parsed->href()},
        {"protocol", url::protocol(*parsed)},
        {"username", parsed->username},
        {"password", parsed->password},
        {"host", url::host_and_port(*parsed)},
        {"hostname", url::hostname(*parsed)},
        {"port", url::port_text(*parsed)},
        {"pathname", url::pathname(*parsed)},
        {"search", url::search(*parsed)},
        {"hash", url::hash(*parsed)},
        {"origin", url::origin(*parsed)},
    };
    std::string problems;
    for (const auto& [name, value] : actual) {
        if (!test.contains(name)) {
            // Only origin may be left out of a case. Any other missing key counts as a problem, so
            // a gap in the data cannot pass unnoticed.
            if (std::string(name) != "origin") problems += std::string(name) + " missing from the data; ";
            continue;
        }
        const std::string expected = test.at(name).get<std::string>();
        if (value != expected) problems += std::string(name) + " " + quoted(value) + " != " + quoted(expected) + "; ";
    }
    return problems;
}

TEST(WptUrlTestData, EveryCaseParsesAsBrowsersDo) {
    const json data = load_test_data();
    ASSERT_TRUE(data.is_array()) << "cannot read " << KESTRUM_URLTESTDATA_PATH;
    const std::set<std::string> known = load_known_differences();

    int run = 0;
    int passed = 0;
    int known_failed = 0;
    std::set<std::string> known_seen;
    for (const json& test : data) {
        if (test.is_string()) continue;  // comments between the cases
        ++run;
        const std::string input = test.at("input").get<std::string>();
        const std::string problem = check_case(test);
        // The list is keyed by input alone, so an entry covers that input with every base. If it
        // fails with one base and passes with another, the passing case is reported.
        const bool listed = known.count(input) != 0;
        if (listed) known_seen.insert(input);
        if (problem.empty()) {
            ++passed;
            EXPECT_FALSE(listed) << "listed as a known difference but passes, remove it: " << quoted(input);
        } else if (listed) {
            ++known_failed;
        } else {
            ADD_FAILURE() << quoted(input) << " (base " << test.value("base", json()).dump() << "): " << problem;
        }
    }
    // Catches entries whose input is no longer in the data, which would otherwise stay in the list
    // without effect.
    for (const std::string& input : known) {
        EXPECT_TRUE(known_seen.count(input)) << "known difference not in the data: " << quoted(input);
    }
    std::cout << "WPT URL cases: " << run << " run, " << passed << " passed, " << known_failed
              << " known IDNA differences\n";
    EXPECT_GT(run, 800);  // the whole file was read
}

}  // namespace
