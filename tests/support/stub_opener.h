#pragma once

// A stand-in for the desktop opener: an `xdg-open` first on PATH that notes
// each call (its process id and its arguments) and then, if asked, lingers.
// PATH is put back when it is dropped.

#include "env_guard.h"
#include "temp_dir.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

class StubOpener {
public:
    struct Call {
        pid_t pid = 0;
        std::vector<std::string> arguments;
    };

    // After noting its call the stub sleeps for `linger`, so that it is
    // still running while the test looks at it.
    explicit StubOpener(std::chrono::seconds linger = std::chrono::seconds(0));

    // The calls so far, in the order they were made.
    std::vector<Call> calls() const;
    // The argument lists of the calls so far, in order.
    std::vector<std::vector<std::string>> argument_lists() const;
    // What each call was asked to open: its one argument, or, for a call
    // with any other number of arguments, all of them after their count
    // ("(2 arguments) a b").
    std::vector<std::string> opened() const;
    void forget_calls();

    // The folder that holds the stub.
    std::filesystem::path bin() const { return dir_ / "bin"; }

private:
    std::filesystem::path calls_dir() const { return dir_ / "calls"; }

    TempDir dir_ { "kestrum-opener" };
    EnvGuard env_;
};

} // namespace test_support
