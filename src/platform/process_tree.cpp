#include "platform/process_tree.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform::detail {

namespace {

    // Everything from here to start_tree runs in a forked copy of this
    // program, which may have had other threads: only async-signal-safe
    // calls, no allocation, no locks.

    long now_ms()
    {
        timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
    }

    void write_fully(int fd, const void* data, std::size_t size)
    {
        const char* at = static_cast<const char*>(data);
        while (size > 0) {
            ssize_t written = ::write(fd, at, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return;
            at += written;
            size -= static_cast<std::size_t>(written);
        }
    }

    // Closes every descriptor from 3 up but the `count` in `kept`.
    void close_all_but(int* kept, int count)
    {
        for (int i = 1; i < count; ++i)
            for (int j = i; j > 0 && kept[j - 1] > kept[j]; --j) {
                int swap = kept[j];
                kept[j] = kept[j - 1];
                kept[j - 1] = swap;
            }
        unsigned int from = 3;
        for (int i = 0; i < count; ++i) {
            if (kept[i] < 0 || static_cast<unsigned int>(kept[i]) < from)
                continue;
            if (static_cast<unsigned int>(kept[i]) > from)
                ::close_range(from, static_cast<unsigned int>(kept[i]) - 1, 0);
            from = static_cast<unsigned int>(kept[i]) + 1;
        }
        ::close_range(from, ~0U, 0);
    }

    // "/proc/<pid>/task/<pid>/children": the keeper has one thread.
    void children_path(char* path, pid_t pid)
    {
        char digits[16];
        int count = 0;
        for (long n = pid; n > 0 && count < 15; n /= 10)
            digits[count++] = static_cast<char>('0' + n % 10);
        const char* parts[] = { "/proc/", nullptr, "/task/", nullptr, "/children" };
        char* at = path;
        for (const char* part : parts) {
            if (!part)
                for (int i = count - 1; i >= 0; --i)
                    *at++ = digits[i];
            else
                while (*part)
                    *at++ = *part++;
        }
        *at = '\0';
    }

    // SIGKILL to the child's process group while the child is not reaped
    // (its pid, and so the group's, is still its own) and to every child of
    // the keeper: the orphans it adopted, of any group or session. Their own
    // children come to the keeper as they die, and are killed in the next
    // round.
    void kill_tree(pid_t child, bool reaped)
    {
        if (!reaped)
            ::kill(-child, SIGKILL);
        char path[64];
        children_path(path, ::getpid());
        int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        char buffer[1024];
        long number = 0;
        bool in_number = false;
        for (;;) {
            ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            for (ssize_t i = 0; i < got; ++i) {
                if (buffer[i] >= '0' && buffer[i] <= '9') {
                    number = number * 10 + (buffer[i] - '0');
                    in_number = true;
                } else if (in_number) {
                    ::kill(static_cast<pid_t>(number), SIGKILL);
                    number = 0;
                    in_number = false;
                }
            }
        }
        if (in_number)
            ::kill(static_cast<pid_t>(number), SIGKILL);
        ::close(fd);
    }

    struct Leftovers {
        int pipe = -1;
        int folder = -1;
        const char* name = nullptr;
        std::size_t limit = 0;
        std::size_t kept = 0;
        const char* end_head = "";
        const char* end_tail = "";
        // The newest bytes beyond the limit, in a ring.
        struct Latest {
            char bytes[16384];
            std::size_t start = 0;
            std::size_t count = 0;
            bool dropped = false; // older bytes made room

            void put(char byte)
            {
                if (count < sizeof bytes) {
                    bytes[(start + count++) % sizeof bytes] = byte;
                    return;
                }
                bytes[start] = byte;
                start = (start + 1) % sizeof bytes;
                dropped = true;
            }
            std::size_t copy_to(char* text) const
            {
                for (std::size_t i = 0; i < count; ++i)
                    text[i] = bytes[(start + i) % sizeof bytes];
                return count;
            }
        } latest;
    };

    // Only this user's plain file with one name, opened by name each time:
    // the file may have been moved aside meanwhile.
    int open_leftover_file(const Leftovers& left)
    {
        // Read and write: the end line looks at the last byte first.
        int file = ::openat(left.folder, left.name, O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        struct stat info {};
        if (file >= 0 && ::fstat(file, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()
            && info.st_nlink == 1)
            return file;
        if (file >= 0)
            ::close(file);
        return -1;
    }

    // Appends `text` to the file, after a line end of its own should the
    // file end inside a line.
    void append_on_a_line_of_its_own(const Leftovers& left, const char* text, std::size_t size)
    {
        int file = open_leftover_file(left);
        if (file < 0)
            return;
        struct stat info {};
        char last = '\n';
        if (::fstat(file, &info) == 0 && info.st_size > 0 && ::pread(file, &last, 1, info.st_size - 1) == 1 && last != '\n')
            write_fully(file, "\n", 1);
        write_fully(file, text, size);
        ::close(file);
    }

    std::size_t put_text(char* line, std::size_t at, std::size_t size, const char* text)
    {
        while (*text && at < size)
            line[at++] = *text++;
        return at;
    }

    std::size_t put_number(char* line, std::size_t at, std::size_t size, unsigned long number)
    {
        char digits[24];
        int count = 0;
        do
            digits[count++] = static_cast<char>('0' + number % 10);
        while ((number /= 10) > 0 && count < 24);
        while (count > 0 && at < size)
            line[at++] = digits[--count];
        return at;
    }

    // The line on how the child ended, on a line of its own after what it
    // wrote last.
    void write_end_line(const Leftovers& left, int status)
    {
        if (left.folder < 0 || !left.name || !*left.end_head)
            return;
        char line[512];
        const std::size_t room = sizeof line - 1;
        std::size_t at = 0;
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        at = put_text(line, at, room, left.end_head);
        at = put_number(line, at, room, now.tv_sec > 0 ? static_cast<unsigned long>(now.tv_sec) : 0);
        at = put_text(line, at, room, left.end_tail);
        if (WIFEXITED(status)) {
            at = put_text(line, at, room, "exit status ");
            at = put_number(line, at, room, static_cast<unsigned long>(WEXITSTATUS(status)));
        } else if (WIFSIGNALED(status)) {
            at = put_text(line, at, room, "signal ");
            at = put_number(line, at, room, static_cast<unsigned long>(WTERMSIG(status)));
        } else {
            at = put_text(line, at, room, "exit status unknown");
        }
        line[at++] = '\n';
        append_on_a_line_of_its_own(left, line, at);
    }

    // What the child wrote that this program can no longer read: appended
    // to the file up to the limit, the rest read and dropped so that the
    // child never blocks on it. Stops at the pipe's end.
    void keep_leftovers(Leftovers& left)
    {
        char buffer[16384];
        while (left.pipe >= 0) {
            ssize_t got = ::read(left.pipe, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return; // nothing more for now
            if (got == 0) {
                ::close(left.pipe);
                left.pipe = -1;
                return;
            }
            std::size_t size = static_cast<std::size_t>(got);
            std::size_t taken = 0;
            if (left.kept < left.limit) {
                std::size_t room = left.limit - left.kept;
                taken = size < room ? size : room;
                int file = open_leftover_file(left);
                if (file >= 0) {
                    write_fully(file, buffer, taken);
                    ::close(file);
                }
                left.kept += taken;
            }
            for (std::size_t i = taken; i < size; ++i)
                left.latest.put(buffer[i]);
        }
    }

    // Past the limit, the newest bytes are what the child said last: they
    // end the file once the child has ended, from the first whole line on.
    void keep_latest(Leftovers& left)
    {
        if (left.latest.count == 0)
            return;
        char text[sizeof left.latest.bytes];
        std::size_t size = left.latest.copy_to(text);
        std::size_t from = 0;
        if (left.latest.dropped) {
            while (from < size && text[from] != '\n')
                ++from;
            ++from;
        }
        if (from >= size)
            return;
        append_on_a_line_of_its_own(left, text + from, size - from);
    }

    // Whether `pid` is on its way out (PF_EXITING among the flags in
    // /proc/<pid>/stat): set before a dying process's descriptors close, so
    // before its children see their input end, and well before its orphans
    // are handed on and told.
    bool is_exiting(pid_t pid)
    {
        char path[64];
        const char* parts[] = { "/proc/", nullptr, "/stat" };
        char digits[16];
        int count = 0;
        for (long n = pid; n > 0 && count < 15; n /= 10)
            digits[count++] = static_cast<char>('0' + n % 10);
        char* at = path;
        for (const char* part : parts) {
            if (!part)
                for (int i = count - 1; i >= 0; --i)
                    *at++ = digits[i];
            else
                while (*part)
                    *at++ = *part++;
        }
        *at = '\0';
        int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return true; // gone altogether
        char text[1024];
        ssize_t got;
        do
            got = ::read(fd, text, sizeof text - 1);
        while (got < 0 && errno == EINTR);
        ::close(fd);
        if (got <= 0)
            return false;
        // After the name's closing parenthesis: state, ppid, pgrp, session,
        // tty, tpgid, then the flags.
        ssize_t end = got - 1;
        while (end >= 0 && text[end] != ')')
            --end;
        if (end < 0)
            return false;
        ssize_t i = end + 1;
        for (int field = 0; field < 7 && i < got; ++field) {
            while (i < got && text[i] == ' ')
                ++i;
            if (field == 6)
                break;
            while (i < got && text[i] != ' ')
                ++i;
        }
        unsigned long flags = 0;
        while (i < got && text[i] >= '0' && text[i] <= '9')
            flags = flags * 10 + static_cast<unsigned long>(text[i++] - '0');
        constexpr unsigned long pf_exiting = 0x4;
        return (flags & pf_exiting) != 0;
    }

    // Bytes the child wrote that nobody has read yet.
    bool output_unread(const Leftovers& left)
    {
        int unread = 0;
        return left.pipe >= 0 && ::ioctl(left.pipe, FIONREAD, &unread) == 0 && unread > 0;
    }

    // Ends the keeper as its child ended, so that its waiter reads the
    // child's own status.
    [[noreturn]] void end_as(int status)
    {
        if (WIFEXITED(status))
            ::_exit(WEXITSTATUS(status));
        if (WIFSIGNALED(status)) {
            const int signal = WTERMSIG(status);
            rlimit no_core { 0, 0 };
            ::setrlimit(RLIMIT_CORE, &no_core);
            struct sigaction plain {};
            plain.sa_handler = SIG_DFL;
            ::sigaction(signal, &plain, nullptr);
            sigset_t only;
            ::sigemptyset(&only);
            ::sigaddset(&only, signal);
            ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
            ::kill(::getpid(), signal);
        }
        ::_exit(127);
    }

    [[noreturn]] void run_child(const TreeStart& start, pid_t keeper, int exec_report)
    {
        for (int signal = 1; signal < NSIG; ++signal) {
            if (signal == SIGKILL || signal == SIGSTOP)
                continue;
            struct sigaction plain {};
            plain.sa_handler = SIG_DFL;
            ::sigaction(signal, &plain, nullptr);
        }
        // Told when its keeper goes; a keeper gone already is seen here.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != keeper)
            ::_exit(127);
        ::setpgid(0, 0);
        for (int target = 0; target < 3; ++target)
            if (start.streams[target] >= 0)
                ::dup2(start.streams[target], target);
        int kept[] = { exec_report };
        close_all_but(kept, 1);
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(start.path, start.argv, start.envp);
        int error = errno;
        write_fully(exec_report, &error, sizeof error);
        ::_exit(127);
    }

    [[noreturn]] void run_keeper(const TreeStart& start, pid_t program, int report)
    {
        sigset_t all;
        ::sigfillset(&all);
        ::sigprocmask(SIG_SETMASK, &all, nullptr);
        // The signal comes when the thread that forked ends too, so it only
        // starts a look at the parent; and a parent that died before this
        // call is seen by that look as well.
        ::prctl(PR_SET_PDEATHSIG, SIGHUP);
        bool orphaned = ::getppid() != program;
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        ::prctl(PR_SET_NAME, "tree keeper");

        Leftovers left;
        if (start.leftover) {
            left.pipe = start.leftover->pipe.get();
            left.folder = start.leftover->folder.get();
            left.name = start.leftover->file_name.c_str();
            left.limit = start.leftover->limit;
            left.end_head = start.leftover->end_line_head.c_str();
            left.end_tail = start.leftover->end_line_tail.c_str();
        }
        int exec_pipe[2] = { -1, -1 };
        int error = ::pipe2(exec_pipe, O_CLOEXEC) == 0 ? 0 : errno;
        int kept[] = { start.streams[0], start.streams[1], start.streams[2], report, left.pipe, left.folder,
            exec_pipe[0], exec_pipe[1] };
        close_all_but(kept, 8);
        if (left.pipe >= 0) {
            int flags = ::fcntl(left.pipe, F_GETFL);
            if (flags < 0 || ::fcntl(left.pipe, F_SETFL, flags | O_NONBLOCK) != 0)
                left.pipe = -1;
        }

        sigset_t heard;
        ::sigemptyset(&heard);
        for (int signal : { SIGCHLD, SIGTERM, SIGHUP })
            ::sigaddset(&heard, signal);
        int signals = error ? -1 : ::signalfd(-1, &heard, SFD_CLOEXEC | SFD_NONBLOCK);
        if (!error && signals < 0)
            error = errno;
        if (error) {
            write_fully(report, &error, sizeof error);
            ::_exit(127);
        }

        const pid_t keeper = ::getpid();
        const pid_t child = ::fork();
        if (child == 0)
            run_child(start, keeper, exec_pipe[1]);
        if (child < 0) {
            error = errno;
            write_fully(report, &error, sizeof error);
            ::_exit(127);
        }
        ::setpgid(child, child);
        ::close(exec_pipe[1]);
        // The keeper needs none of the program's standard streams: holding
        // them would keep whoever reads the program's output waiting after
        // the program is gone.
        int null_device = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null_device >= 0) {
            for (int target = 0; target < 3; ++target)
                ::dup2(null_device, target);
            if (null_device > 2)
                ::close(null_device);
        }
        for (int stream : start.streams)
            if (stream > 2)
                ::close(stream);
        ssize_t got;
        do
            got = ::read(exec_pipe[0], &error, sizeof error);
        while (got < 0 && errno == EINTR);
        ::close(exec_pipe[0]);
        if (got != static_cast<ssize_t>(sizeof error))
            error = 0; // the exec closed the pipe: the child runs
        write_fully(report, &error, sizeof error);
        ::close(report);
        if (error) {
            while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
            ::_exit(127);
        }

        int status = 0;
        bool ended = false;
        bool killing = false;
        bool killed = false; // told to end (SIGTERM)
        long deadline = -1;
        auto notice_parent = [&] {
            if (!orphaned && (::getppid() != program || is_exiting(program)))
                orphaned = true;
            if (orphaned && deadline < 0)
                deadline = now_ms() + start.grace_ms;
        };
        notice_parent();
        for (;;) {
            for (;;) {
                int reaped_status = 0;
                pid_t reaped = ::waitpid(-1, &reaped_status, WNOHANG);
                if (reaped == child) {
                    status = reaped_status;
                    ended = true;
                }
                if (reaped > 0 || (reaped < 0 && errno == EINTR))
                    continue;
                if (reaped < 0 && errno == ECHILD) {
                    // A killed program closes the child's input before this
                    // keeper is told that it is gone: the child may have said
                    // its last words and ended meanwhile. Whatever it wrote
                    // is the program's while the program reads it, and this
                    // keeper's once the program is gone without reading it.
                    notice_parent();
                    while (!orphaned && !killed && output_unread(left)) {
                        pollfd watched { signals, POLLIN, 0 };
                        ::poll(&watched, 1, 20);
                        signalfd_siginfo info {};
                        while (::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                            if (info.ssi_signo == SIGTERM)
                                killed = true;
                        }
                        notice_parent();
                    }
                    if (orphaned) {
                        keep_leftovers(left);
                        keep_latest(left);
                        // No one else is left to say how the child ended.
                        if (ended)
                            write_end_line(left, status);
                    }
                    end_as(status);
                }
                break;
            }
            // What the child leaves running ends with it.
            if (ended || (deadline >= 0 && now_ms() >= deadline))
                killing = true;
            if (killing)
                kill_tree(child, ended);
            if (orphaned)
                keep_leftovers(left);

            int timeout = -1;
            if (killing)
                timeout = 20;
            else if (deadline >= 0)
                timeout = static_cast<int>(deadline - now_ms() > 0 ? deadline - now_ms() : 0);
            pollfd watched[2] = { { signals, POLLIN, 0 }, { orphaned ? left.pipe : -1, POLLIN, 0 } };
            ::poll(watched, 2, timeout);
            signalfd_siginfo info {};
            while (::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                if (info.ssi_signo == SIGTERM)
                    killing = killed = true;
            }
            notice_parent();
        }
    }

} // namespace

TreeStarted start_tree(const TreeStart& start)
{
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return { -1, errno };
    const pid_t program = ::getpid();
    const pid_t keeper = ::fork();
    if (keeper == 0) {
        ::close(report[0]);
        run_keeper(start, program, report[1]);
    }
    int error = keeper < 0 ? errno : 0;
    ::close(report[1]);
    if (keeper < 0) {
        ::close(report[0]);
        return { -1, error };
    }
    ssize_t got;
    do
        got = ::read(report[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got != static_cast<ssize_t>(sizeof error))
        error = ECHILD; // the keeper ended before its child started
    if (error) {
        while (::waitpid(keeper, nullptr, 0) < 0 && errno == EINTR) {
        }
        return { -1, error };
    }
    return { keeper, 0 };
}

std::variant<std::string, int> find_program(const std::string& program)
{
    if (program.find('/') != std::string::npos)
        return program;
    if (program.empty())
        return ENOENT;
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/bin:/usr/bin";
    int error = ENOENT;
    std::size_t at = 0;
    for (;;) {
        std::size_t end = folders.find(':', at);
        std::string folder = folders.substr(at, end == std::string::npos ? std::string::npos : end - at);
        std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + program;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
            error = EACCES;
        }
        if (end == std::string::npos)
            return error;
        at = end + 1;
    }
}

} // namespace platform::detail
