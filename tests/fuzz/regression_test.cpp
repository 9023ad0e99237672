// Every seed of tests/fuzz/corpus and every reproducer that fuzzing left in
// tests/fuzz/regressions, fed through the same entry functions as under
// libFuzzer. A broken property is a test failure that names the input file.

#include "fuzz_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace fuzz {

namespace {

    struct PropertyBroken : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

} // namespace

void fail(std::string_view property, std::string_view detail)
{
    throw PropertyBroken(std::string(property) + ": " + std::string(detail));
}

} // namespace fuzz

namespace {

using Target = int (*)(const std::uint8_t*, std::size_t);

// The regular files of `folder` and its subfolders, in name order.
std::vector<fs::path> inputs_in(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::size_t replay(Target target, const std::string& name)
{
    std::size_t replayed = 0;
    for (const char* kind : { "corpus", "regressions" }) {
        for (const auto& file : inputs_in(fs::path(FUZZ_DATA) / kind / name)) {
            std::ifstream in(file, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            try {
                target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            } catch (const std::exception& broken) {
                ADD_FAILURE() << file << ": " << broken.what();
            }
            ++replayed;
        }
    }
    return replayed;
}

TEST(FuzzRegressions, UrlInputs)
{
    EXPECT_GT(replay(fuzz::url_one_input, "url"), 0u) << "the seed corpus is missing";
}

TEST(FuzzRegressions, EventLineInputs)
{
    EXPECT_GT(replay(fuzz::event_line_one_input, "event_line"), 0u) << "the seed corpus is missing";
}

} // namespace
