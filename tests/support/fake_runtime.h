#pragma once

// A built-in runtime as the program looks for one: python/bin/python3 (the
// engine a test wants, as a script), node/node (an empty executable) and the
// agents folder. The engine, reliability and window tests all start theirs
// from one of these.

#include <filesystem>
#include <string>

namespace test_support {

// Makes the runtime in `runtime` with `python3_script` as its interpreter;
// gives the interpreter's path.
std::filesystem::path make_fake_runtime(const std::filesystem::path& runtime, const std::string& python3_script);

} // namespace test_support
