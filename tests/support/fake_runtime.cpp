/*
 * Lays out a runtime folder from small files, leaning on write_file to create the parent folders.
 */
#include "support/fake_runtime.h"

#include "support/files.h"

namespace test_support {

namespace fs = std::filesystem;

fs::path make_fake_runtime(const fs::path& runtime, const std::string& python3_script)
{
    auto python3 = runtime / "python/bin/python3";
    write_file(python3, python3_script, fs::perms(0755));
    write_file(runtime / "node/node", "", fs::perms(0755));
    // No file is written below this folder, so it needs a call of its own.
    fs::create_directories(runtime / "agents");
    return python3;
}

} // namespace test_support
