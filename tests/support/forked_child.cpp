/*
 * Runs a job in a forked child and carries its text back through a pipe. The child's exit status
 * tells an empty answer, which ends with 0, from no answer, which ends with 1. The parent reads to
 * the end of the pipe first and reaps the child afterwards.
 */
#include "forked_child.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace test_support {

namespace {

    // A write may take only part of the text, so the loop resumes at the first byte not yet
    // written.
    bool write_all(int fd, const std::string& text)
    {
        for (std::size_t done = 0; done < text.size();) {
            ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

} // namespace

std::optional<std::string> answer_from_child(const std::function<std::optional<std::string>()>& job)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        ::close(ends[0]);
        int status = 1;
        // An exception must not leave this block, or the child would unwind into the caller's code
        // as a second test process.
        try {
            if (auto answer = job())
                status = write_all(ends[1], *answer) ? 0 : 1;
        } catch (...) {
        }
        ::_exit(status);
    }
    ::close(ends[1]);
    // The parent's copy of the write end has to be closed by now, or read would never report the
    // end.
    std::string answer;
    char buffer[512];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(ends[0]);
    int status = 0;
    // Waiting before reading could hang both sides, with the child blocked on a full pipe.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return answer;
}

} // namespace test_support
