#pragma once

// Child processes: start a program with an argument vector, environment
// edits and three explicit standard streams; wait, poll and kill.
//
// Every descriptor the program opens is close-on-exec, and a child keeps
// only its three standard streams: nothing it starts can hold on to
// another child's pipe.

#include "platform/unique_fd.h"

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

// What is left of a child's error output once this program has ended: the
// pipe the child writes into is read by this program while it runs; after
// that, by the child's keeper (Command::tree), which appends at most `limit`
// bytes to `file_name` in `folder` and discards the rest.
struct Leftover {
    UniqueFd pipe;           // a copy of the pipe's read end
    UniqueFd folder;         // the folder that holds the file
    std::string file_name;
    std::size_t limit = 0;
    // When `end_line_head` is not empty, a keeper that outlived this program
    // ends the file with one line on how the child ended, after what it
    // still wrote: the head, the Unix seconds, the tail, then "exit status
    // N" or "signal N".
    std::string end_line_head;
    std::string end_line_tail;
};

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

    // A pipe's write end that this program reads elsewhere, with what
    // becomes of the rest once it has ended (used only by a kept tree).
    static Stdio forwarded(UniqueFd write_end, Leftover leftover)
    {
        Stdio s = file(std::move(write_end));
        s.leftover_ = std::make_shared<Leftover>(std::move(leftover));
        return s;
    }

    Kind kind() const { return kind_; }
    int file_fd() const { return file_.get(); }
    const Leftover* leftover() const { return leftover_.get(); }

private:
    explicit Stdio(Kind kind) : kind_(kind) {}
    Kind kind_;
    UniqueFd file_;
    std::shared_ptr<Leftover> leftover_;
};

// A child started as a tree that ends as a whole. It runs in a process group
// of its own under a keeper: a small process of this program's, forked
// before the child, that adopts every orphan among the child's descendants
// (a child subreaper), so that none escapes it, not even one that started a
// session of its own. The keeper's end is the tree's end:
// - when the child ends, whatever it leaves running is killed;
// - ChildProcess::kill() kills the whole tree;
// - when this program dies, the keeper learns it from a parent-death signal;
//   the child's input ends with the program (a pipe it held), and the tree
//   gets `grace_after_program_end` to end by itself before it is killed, as
//   at a close; meanwhile the keeper keeps its error output (Leftover).
// The keeper exits with the child's own wait status, so its process handle
// stands for the child's.
struct TreeKeeping {
    std::chrono::milliseconds grace_after_program_end { 5000 };
};

struct Command {
    std::string program;               // a path; looked up on PATH when it has no '/'
    std::vector<std::string> args;     // after argv[0], which is `program`
    std::vector<std::string> env_remove;
    std::vector<std::pair<std::string, std::string>> env_set; // applied in order, after the removals
    Stdio stdin_ = Stdio::inherit();
    Stdio stdout_ = Stdio::inherit();
    Stdio stderr_ = Stdio::inherit();
    std::optional<TreeKeeping> tree; // see TreeKeeping
};

// The system's refusal to start a program.
struct SpawnError {
    int code = 0;
    // "<the system's description> (os error N)"
    std::string message() const;
};

namespace detail {
    struct ChildState;
}
class ChildProcess;
namespace detail {
    ChildProcess adopt_child(pid_t pid, UniqueFd exit_fd, int kill_signal);
}

class ChildProcess;

// Another thread's view of a started child: it can wait for the child's end
// but owns nothing else. The owner and its watches share one record of the
// child, so whichever of them sees the end first reaps it, exactly once, and
// nobody ever waits for or signals the pid after that.
class ChildWatch {
public:
    ChildWatch() = default;

    pid_t pid() const;
    // Waits up to `timeout` for the child to end: its wait status once it has
    // ended and been reaped, nothing while it still runs.
    std::optional<int> wait_for(std::chrono::milliseconds timeout);
    // Waits as long as it takes; nothing only when the wait fails.
    std::optional<int> wait();
    // Reaped by anyone, or known gone.
    bool reaped() const;
    // Becomes readable when the child ends (a pidfd); -1 on a system without one.
    int exit_fd() const;
    // True when `child` is the one this watch looks at.
    bool watches(const ChildProcess& child) const;
    // SIGKILL, unless the child has been reaped; errors are ignored.
    void kill();

private:
    friend class ChildProcess;
    explicit ChildWatch(std::shared_ptr<detail::ChildState> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::ChildState> state_;
};

// A started child. When the last of it and its watches is dropped while the
// child still runs, a background reaper waits for it, so it never stays a
// zombie and the caller never blocks.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(ChildProcess&& other) noexcept = default;
    ChildProcess& operator=(ChildProcess&& other) noexcept = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() = default;

    pid_t pid() const;
    bool reaped() const;

    // The parent's ends of the pipes asked for with Stdio::piped().
    UniqueFd take_stdin() { return std::move(stdin_); }
    UniqueFd take_stdout() { return std::move(stdout_); }
    UniqueFd take_stderr() { return std::move(stderr_); }

    // Non-blocking: the wait status once the child has ended, nothing while it
    // runs. An error counts as still running.
    std::optional<int> try_wait();
    // Blocking: the wait status, or nothing on error.
    std::optional<int> wait();
    // SIGKILL, unless the child has been reaped; errors are ignored. A kept
    // tree is killed whole.
    void kill();
    // A view for another thread to wait on.
    ChildWatch watch() const { return ChildWatch(state_); }

private:
    friend class ChildWatch;
    friend std::variant<ChildProcess, SpawnError> spawn(Command&);
    friend ChildProcess detail::adopt_child(pid_t pid, UniqueFd exit_fd, int kill_signal);

    std::shared_ptr<detail::ChildState> state_;
    UniqueFd stdin_;
    UniqueFd stdout_;
    UniqueFd stderr_;
};

std::variant<ChildProcess, SpawnError> spawn(Command& command);

// Takes `name` out of the environment of every child started from now on.
// For variables the program sets on itself for its own libraries: children
// get the environment they would have had without them: `theirs` when the
// program replaced a value the user gave, else none.
void keep_from_children(std::string name, std::optional<std::string> theirs = std::nullopt);

// The null device, opened close-on-exec; used for Stdio::null().
UniqueFd open_null_device(int flags);

} // namespace platform
