// A program started with some of its standard streams closed: they are
// filled with the null device before anything else can take their numbers.

#include "platform/standard_streams.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

bool is_null_device(int fd)
{
    struct stat opened {};
    struct stat null_device {};
    return ::fstat(fd, &opened) == 0 && ::stat("/dev/null", &null_device) == 0 && S_ISCHR(opened.st_mode)
        && opened.st_rdev == null_device.st_rdev;
}

// In a forked child: closes `closed`, fills the gaps, then opens a pipe, as
// the program soon does. Exit code 0 when every closed stream became the null
// device, the open ones stayed as they were and the pipe landed above 2.
int child_with_closed(const std::vector<int>& closed)
{
    struct stat before[3] {};
    for (int fd = 0; fd <= 2; ++fd)
        ::fstat(fd, &before[fd]);
    for (int fd : closed)
        ::close(fd);
    if (!platform::open_closed_standard_streams())
        return 10;
    for (int fd = 0; fd <= 2; ++fd) {
        bool was_closed = false;
        for (int c : closed)
            was_closed = was_closed || c == fd;
        struct stat now {};
        if (::fstat(fd, &now) != 0)
            return 20 + fd;
        if (was_closed && !is_null_device(fd))
            return 30 + fd;
        if (!was_closed && (now.st_ino != before[fd].st_ino || now.st_dev != before[fd].st_dev))
            return 40 + fd;
        // Standard streams are inherited by the desktop opener.
        if (::fcntl(fd, F_GETFD) & FD_CLOEXEC)
            return 50 + fd;
    }
    if ((::fcntl(0, F_GETFL) & O_ACCMODE) != O_RDONLY && std::find(closed.begin(), closed.end(), 0) != closed.end())
        return 60;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0 || ends[0] <= 2 || ends[1] <= 2)
        return 70;
    return 0;
}

} // namespace

TEST(StandardStreams, ClosedOnesBecomeTheNullDevice)
{
    const std::vector<std::vector<int>> cases = { {}, { 0 }, { 1 }, { 2 }, { 0, 2 }, { 1, 2 }, { 0, 1, 2 } };
    for (const auto& closed : cases) {
        std::string name;
        for (int fd : closed)
            name += std::to_string(fd) + " ";
        SCOPED_TRACE("closed: " + name);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            ::_exit(child_with_closed(closed));
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}
