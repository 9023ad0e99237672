#include "platform/process.h"

#include "platform/child_state.h"
#include "platform/os_error.h"
#include "platform/process_tree.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>

extern char** environ;

namespace platform {

std::string SpawnError::message() const
{
    return os_error_text(code);
}

UniqueFd open_null_device(int flags)
{
    return UniqueFd(::open("/dev/null", flags | O_CLOEXEC));
}

namespace {

    std::string_view variable_name(std::string_view entry)
    {
        return entry.substr(0, entry.find('='));
    }

    bool has_nul(std::string_view text)
    {
        return text.find('\0') != std::string_view::npos;
    }

    // The shell's environment with the command's removals, then its settings
    // in order: a setting replaces the variable where it stands, or is appended.
    std::mutex private_variables_mutex;
    // See keep_from_children: each name with the value children get back, if any.
    std::vector<std::pair<std::string, std::optional<std::string>>> private_variables;

    std::vector<std::string> child_environment(const Command& command)
    {
        std::vector<std::pair<std::string, std::optional<std::string>>> hidden;
        {
            std::lock_guard lock(private_variables_mutex);
            hidden = private_variables;
        }
        std::vector<std::string> entries;
        for (char** entry = environ; entry && *entry; ++entry) {
            std::string_view name = variable_name(*entry);
            bool removed = false;
            for (const auto& gone : command.env_remove)
                removed = removed || name == gone;
            for (const auto& gone : hidden)
                removed = removed || name == gone.first;
            if (!removed)
                entries.emplace_back(*entry);
        }
        for (const auto& [name, value] : hidden)
            if (value)
                entries.push_back(name + "=" + *value);
        for (const auto& [name, value] : command.env_set) {
            std::string entry = name + "=" + value;
            bool placed = false;
            for (auto it = entries.begin(); it != entries.end();) {
                if (variable_name(*it) != name) {
                    ++it;
                } else if (!placed) {
                    *it++ = entry;
                    placed = true;
                } else {
                    it = entries.erase(it); // a duplicate left in the environment
                }
            }
            if (!placed)
                entries.push_back(std::move(entry));
        }
        return entries;
    }

    std::vector<char*> pointers_to(std::vector<std::string>& texts)
    {
        std::vector<char*> pointers;
        pointers.reserve(texts.size() + 1);
        for (auto& text : texts)
            pointers.push_back(text.data());
        pointers.push_back(nullptr);
        return pointers;
    }

    // Owns the spawn file actions and attributes for the duration of one start.
    struct SpawnSetup {
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;

        SpawnSetup()
        {
            posix_spawn_file_actions_init(&actions);
            posix_spawnattr_init(&attributes);
        }
        ~SpawnSetup()
        {
            posix_spawn_file_actions_destroy(&actions);
            posix_spawnattr_destroy(&attributes);
        }
        SpawnSetup(const SpawnSetup&) = delete;
        SpawnSetup& operator=(const SpawnSetup&) = delete;
    };

    // Keeps a descriptor that the child will receive clear of 0-2, so that
    // placing one stream can never overwrite the source of another.
    int lift_above_standard(UniqueFd& fd)
    {
        if (fd.get() > 2)
            return 0;
        int lifted = fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
        if (lifted < 0)
            return errno;
        fd.reset(lifted);
        return 0;
    }

    // The child's end of one standard stream, and the parent's end of a pipe.
    struct StreamPlan {
        UniqueFd child_end;   // dup'ed onto the stream in the child
        UniqueFd parent_end;  // kept by the parent (pipes only)
        int borrowed = -1;    // a caller's file, not owned here
    };

    int plan_stream(const Stdio& stdio, int target, StreamPlan& plan)
    {
        switch (stdio.kind()) {
        case Stdio::Kind::Inherit:
            return 0;
        case Stdio::Kind::Null:
            plan.child_end = open_null_device(target == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            if (!plan.child_end)
                return errno;
            return lift_above_standard(plan.child_end);
        case Stdio::Kind::Pipe: {
            int ends[2];
            if (pipe2(ends, O_CLOEXEC) != 0)
                return errno;
            UniqueFd read_end(ends[0]);
            UniqueFd write_end(ends[1]);
            if (target == STDIN_FILENO) {
                plan.child_end = std::move(read_end);
                plan.parent_end = std::move(write_end);
            } else {
                plan.child_end = std::move(write_end);
                plan.parent_end = std::move(read_end);
            }
            return lift_above_standard(plan.child_end);
        }
        case Stdio::Kind::File:
            if (stdio.file_fd() < 0)
                return EBADF;
            if (stdio.file_fd() <= 2) {
                plan.child_end.reset(fcntl(stdio.file_fd(), F_DUPFD_CLOEXEC, 3));
                return plan.child_end ? 0 : errno;
            }
            plan.borrowed = stdio.file_fd();
            return 0;
        }
        return EINVAL;
    }

    int child_source(const StreamPlan& plan)
    {
        return plan.borrowed >= 0 ? plan.borrowed : plan.child_end.get();
    }

    // A pidfd for `pid`, close-on-exec by nature; -1 where the system has none.
    UniqueFd open_exit_fd(pid_t pid)
    {
        return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    }

} // namespace

std::variant<ChildProcess, SpawnError> spawn(Command& command)
{
    if (has_nul(command.program))
        return SpawnError { EINVAL };
    for (const auto& arg : command.args)
        if (has_nul(arg))
            return SpawnError { EINVAL };
    for (const auto& [name, value] : command.env_set)
        if (has_nul(name) || has_nul(value) || name.empty() || name.find('=') != std::string::npos)
            return SpawnError { EINVAL };

    std::vector<std::string> argv_texts;
    argv_texts.reserve(command.args.size() + 1);
    argv_texts.push_back(command.program);
    argv_texts.insert(argv_texts.end(), command.args.begin(), command.args.end());
    std::vector<char*> argv = pointers_to(argv_texts);

    std::vector<std::string> env_texts = child_environment(command);
    std::vector<char*> envp = pointers_to(env_texts);

    StreamPlan plans[3];
    const Stdio* streams[3] = { &command.stdin_, &command.stdout_, &command.stderr_ };
    for (int target = 0; target < 3; ++target)
        if (int error = plan_stream(*streams[target], target, plans[target]))
            return SpawnError { error };

    if (command.tree) {
        auto found = detail::find_program(command.program);
        if (auto* error = std::get_if<int>(&found))
            return SpawnError { *error };
        detail::TreeStart start;
        start.path = std::get<std::string>(found).c_str();
        start.argv = argv.data();
        start.envp = envp.data();
        for (int target = 0; target < 3; ++target)
            start.streams[target] = child_source(plans[target]);
        start.leftover = command.stderr_.leftover();
        start.grace_ms = static_cast<long>(command.tree->grace_after_program_end.count());
        auto started = detail::start_tree(start);
        if (started.error)
            return SpawnError { started.error };
        const pid_t keeper = started.keeper;
        ChildProcess child;
        // The keeper turns a plain termination request into the tree's end.
        child.state_ = std::make_shared<detail::ChildState>(keeper, open_exit_fd(keeper), SIGTERM);
        child.stdin_ = std::move(plans[0].parent_end);
        child.stdout_ = std::move(plans[1].parent_end);
        child.stderr_ = std::move(plans[2].parent_end);
        return child;
    }

    SpawnSetup setup;
    for (int target = 0; target < 3; ++target) {
        int source = child_source(plans[target]);
        if (source >= 0)
            if (int error = posix_spawn_file_actions_adddup2(&setup.actions, source, target))
                return SpawnError { error };
    }
    // The child keeps its three standard streams and nothing else, even a
    // descriptor some library opened without close-on-exec.
    if (int error = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3))
        return SpawnError { error };

    // A child starts with no blocked signals and the usual SIGPIPE action,
    // whatever this thread or the toolkit has set up.
    sigset_t empty_mask;
    sigemptyset(&empty_mask);
    sigset_t default_signals;
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGPIPE);
    posix_spawnattr_setsigmask(&setup.attributes, &empty_mask);
    posix_spawnattr_setsigdefault(&setup.attributes, &default_signals);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    bool search_path = command.program.find('/') == std::string::npos;
    int error = search_path
        ? posix_spawnp(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), envp.data())
        : posix_spawn(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), envp.data());
    if (error != 0)
        return SpawnError { error };

    ChildProcess child;
    // The child is not reaped yet, so the pid is still its own.
    child.state_ = std::make_shared<detail::ChildState>(pid, open_exit_fd(pid));
    child.stdin_ = std::move(plans[0].parent_end);
    child.stdout_ = std::move(plans[1].parent_end);
    child.stderr_ = std::move(plans[2].parent_end);
    return child;
}

ChildProcess detail::adopt_child(pid_t pid, UniqueFd exit_fd, int kill_signal)
{
    ChildProcess child;
    child.state_ = std::make_shared<detail::ChildState>(pid, std::move(exit_fd), kill_signal);
    return child;
}

void keep_from_children(std::string name, std::optional<std::string> theirs)
{
    std::lock_guard lock(private_variables_mutex);
    private_variables.emplace_back(std::move(name), std::move(theirs));
}

} // namespace platform
