#pragma once

// Work that must not touch the test process itself (a changed user id, a
// mount namespace of its own), done in a forked child that hands back text.

#include <functional>
#include <optional>
#include <string>

namespace test_support {

// Runs `job` in a forked child and gives its answer; nothing when the job
// gave none or the child did not end normally. The child ends without
// running this process's exit handlers.
std::optional<std::string> answer_from_child(const std::function<std::optional<std::string>()>& job);

} // namespace test_support
