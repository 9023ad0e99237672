#pragma once

// Child processes: start a program with an argument vector, environment
// edits and three explicit standard streams; wait, poll and kill.
//
// Every descriptor the program opens is close-on-exec, and a child keeps
// only its three standard streams: nothing it starts can hold on to
// another child's pipe.

#include "platform/unique_fd.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

// One standard stream of a child.
class Stdio {
public:
    enum class Kind { Inherit, Null, Pipe, File };

    static Stdio inherit() { return Stdio(Kind::Inherit); }
    static Stdio null() { return Stdio(Kind::Null); }
    static Stdio piped() { return Stdio(Kind::Pipe); }
    // The child gets its own copy of `fd`; the caller's stays open until dropped.
    static Stdio file(UniqueFd fd)
    {
        Stdio s(Kind::File);
        s.file_ = std::move(fd);
        return s;
    }

    Kind kind() const { return kind_; }
    int file_fd() const { return file_.get(); }

private:
    explicit Stdio(Kind kind) : kind_(kind) {}
    Kind kind_;
    UniqueFd file_;
};

struct Command {
    std::string program;               // a path; looked up on PATH when it has no '/'
    std::vector<std::string> args;     // after argv[0], which is `program`
    std::vector<std::string> env_remove;
    std::vector<std::pair<std::string, std::string>> env_set; // applied in order, after the removals
    Stdio stdin_ = Stdio::inherit();
    Stdio stdout_ = Stdio::inherit();
    Stdio stderr_ = Stdio::inherit();
};

// The system's refusal to start a program.
struct SpawnError {
    int code = 0;
    // "<the system's description> (os error N)"
    std::string message() const;
};

// A started child. Dropping a child that has not been waited for hands it to
// a background reaper, so it never stays a zombie and the caller never blocks.
class ChildProcess {
public:
    ChildProcess() = default;
    explicit ChildProcess(pid_t pid) : pid_(pid) {}
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t pid() const { return pid_; }
    bool reaped() const { return reaped_; }

    // The parent's ends of the pipes asked for with Stdio::piped().
    UniqueFd take_stdin() { return std::move(stdin_); }
    UniqueFd take_stdout() { return std::move(stdout_); }
    UniqueFd take_stderr() { return std::move(stderr_); }

    // Non-blocking: the wait status once the child has ended, nothing while it
    // runs. An error counts as still running.
    std::optional<int> try_wait();
    // Blocking: the wait status, or nothing on error.
    std::optional<int> wait();
    // SIGKILL; errors are ignored.
    void kill();

private:
    friend std::variant<ChildProcess, SpawnError> spawn(Command&);
    void hand_to_reaper();
    // Takes in the result of waitpid for this child.
    void record_exit(pid_t result, int status);

    pid_t pid_ = -1;
    bool reaped_ = false;              // waited for, or known gone: never signalled again
    std::optional<int> status_;        // the wait status, once reaped by us
    UniqueFd stdin_;
    UniqueFd stdout_;
    UniqueFd stderr_;
};

std::variant<ChildProcess, SpawnError> spawn(Command& command);

// Takes `name` out of the environment of every child started from now on.
// For variables the program sets on itself for its own libraries: children
// get the environment they would have had without them.
void keep_from_children(std::string name);

// The null device, opened close-on-exec; used for Stdio::null().
UniqueFd open_null_device(int flags);

} // namespace platform
