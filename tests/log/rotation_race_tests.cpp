// Two copies of the program starting at the same moment over an oversized
// log: both see it too big, but only one may move it aside. The other must
// not move the first one's brand-new log over the old generation.

#include "log/log.h"

#include "support/env_guard.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <fstream>

#include <fcntl.h>
#include <sys/wait.h>

#include <array>

namespace fs = std::filesystem;
using test_support::TempDir;

namespace {

constexpr std::uintmax_t oversized = 4'194'305;

// Starts a copy of the log helper that waits on `gate` and then settles the
// log and writes `message`.
platform::ChildProcess start_copy(const platform::UniqueFd& gate, const std::string& message)
{
    platform::Command command;
    command.program = LOG_HELPER;
    command.args = { "settle", message };
    command.stdin_ = platform::Stdio::file(platform::UniqueFd(::fcntl(gate.get(), F_DUPFD_CLOEXEC, 3)));
    auto spawned = platform::spawn(command);
    if (!std::holds_alternative<platform::ChildProcess>(spawned))
        throw std::runtime_error("could not start the log helper");
    return std::move(std::get<platform::ChildProcess>(spawned));
}

} // namespace

TEST(LogRotationRace, TheOldGenerationIsAlwaysTheWholeOldLog)
{
    TempDir dir;
    test_support::EnvGuard env;
    env.set("XDG_DATA_HOME", dir.path().string());
    const fs::path logs = dir / "app.kestrum.desktop/logs";
    const fs::path log = logs / "desktop.log";
    const fs::path old = logs / "desktop.log.old";
    fs::create_directories(logs);

    int lost = 0;
    for (int round = 0; round < 500; ++round) {
        // This round's log: its own first line, then enough to be rotated.
        const std::string first_line = "round " + std::to_string(round) + "\n";
        fs::remove(log);
        test_support::write_file(log, first_line);
        fs::resize_file(log, oversized);

        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        platform::UniqueFd gate(ends[0]);
        platform::UniqueFd trigger(ends[1]);
        std::array<platform::ChildProcess, 2> copies = { start_copy(gate, "copy a started"), start_copy(gate, "copy b started") };
        trigger.reset(); // both copies go at once
        for (auto& copy : copies) {
            auto status = copy.wait();
            ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        }

        // Exactly one rotation: the old generation is this round's whole
        // log, and the new log holds both copies' lines.
        std::uintmax_t old_size = fs::exists(old) ? fs::file_size(old) : 0;
        std::string old_start(first_line.size(), '\0');
        {
            std::ifstream in(old, std::ios::binary);
            in.read(old_start.data(), static_cast<std::streamsize>(old_start.size()));
        }
        if (old_size != oversized || old_start != first_line) {
            ++lost;
            ADD_FAILURE() << "round " << round << ": the old generation has " << old_size << " bytes starting with "
                          << old_start;
            continue;
        }
        std::string fresh = test_support::read_file(log);
        EXPECT_NE(fresh.find("] copy a started\n"), std::string::npos) << "round " << round;
        EXPECT_NE(fresh.find("] copy b started\n"), std::string::npos) << "round " << round;
        EXPECT_LT(fresh.size(), 128u) << "round " << round;
        if (lost > 5)
            break; // the point is made
    }
    EXPECT_EQ(lost, 0);
}
