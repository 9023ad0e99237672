// A separate process that uses the diagnostic log as the program does, so
// that tests can watch it from outside: stop it when it hangs, and run two
// copies of it against one log at the same moment.
//
//   log_helper write <path> <message>   write_log_line
//   log_helper sink <path>              a child whose error output is
//                                       child_log_sink(path) writes a line;
//                                       prints "file" or "null"
//   log_helper limited-write <bytes> <path> <message>
//                                       write_log_line with files limited to
//                                       <bytes> (RLIMIT_FSIZE): a write past
//                                       it comes out short, as on a full disk
//   log_helper settle <message>         waits for its standard input to end,
//                                       then settles the log path (from the
//                                       environment) and writes <message>
//   log_helper abort <path> <count>     hands <count> lines to the log's
//                                       writer, as the window does, then
//                                       aborts as a fatal toolkit error does

#include "log/diagnostic_log.h"
#include "log/log.h"
#include "log/log_writer.h"
#include "platform/fatal_end.h"

#include <signal.h>
#include <sys/resource.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

int write_line(const char* path, const char* message)
{
    kestrum_desktop::write_log_line(path, message);
    return 0;
}

int limited_write(const char* bytes, const char* path, const char* message)
{
    rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = std::stoull(bytes);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 2;
    ::signal(SIGXFSZ, SIG_IGN); // a short write instead of the end of the process
    kestrum_desktop::write_log_line(path, message);
    return 0;
}

int child_line(const char* path)
{
    platform::Command command;
    command.program = "/bin/sh";
    command.args = { "-c", "echo 'engine error output' >&2" };
    command.stderr_ = kestrum_desktop::child_log_sink(path);
    const bool to_file = command.stderr_.kind() == platform::Stdio::Kind::File;
    auto spawned = platform::spawn(command);
    if (!std::holds_alternative<platform::ChildProcess>(spawned))
        return 2;
    auto status = std::get<platform::ChildProcess>(spawned).wait();
    if (!status || *status != 0)
        return 3;
    kestrum_desktop::flush_log_writes(); // as the program does at exit
    std::fputs(to_file ? "file" : "null", stdout);
    return 0;
}

int settle_then_write(const char* message)
{
    // The starting gun: every copy waits here until the test closes the pipe.
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    auto path = kestrum_desktop::settle_log_path(platform::PathService("app.kestrum.desktop", "Kestrum"));
    kestrum_desktop::write_log_line(path, message);
    return 0;
}

int lines_then_abort(const char* path, const char* count)
{
    // As the program does at its start.
    platform::on_fatal_end(&kestrum_desktop::drain_log_for_fatal_end);
    std::optional<std::filesystem::path> log = std::filesystem::path(path);
    kestrum_desktop::DiagnosticLog diagnostic([&] { return log; });
    for (int i = 0, n = std::stoi(count); i < n; ++i)
        diagnostic.write("queued line " + std::to_string(i));
    std::abort();
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "write" && argc == 4)
        return write_line(argv[2], argv[3]);
    if (command == "limited-write" && argc == 5)
        return limited_write(argv[2], argv[3], argv[4]);
    if (command == "sink" && argc == 3)
        return child_line(argv[2]);
    if (command == "settle" && argc == 3)
        return settle_then_write(argv[2]);
    if (command == "abort" && argc == 4)
        return lines_then_abort(argv[2], argv[3]);
    std::fputs("usage: log_helper write <path> <message> | sink <path> | settle <message>\n", stderr);
    return 64;
}
