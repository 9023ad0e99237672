/*
 * Empties a server's output pipe on a detached thread so that its writer does not block on a full
 * pipe. One poll loop waits on the pipe and, optionally, on a descriptor that signals the
 * process's exit. With a watch, the loop's result decides how much grace follow_server_to_its_end
 * gives, and the pipe is closed before that call. The thread owns the descriptor and the watch, so
 * the caller keeps neither.
 */
#include "engine/output_drain.h"

#include "platform/callback_guard.h"
#include "platform/thread_name.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <thread>

namespace kestrum_desktop {

void drain_to_end(int fd)
{
    drain_until_end_or_exit(fd, -1);
}

bool drain_until_end_or_exit(int fd, int exit_fd)
{
    std::array<char, 8192> buffer;
    // poll leaves out an entry whose descriptor is negative.
    std::array<pollfd, 2> watched { { { fd, POLLIN, 0 }, { exit_fd, POLLIN, 0 } } };
    for (;;) {
        watched[0].revents = watched[1].revents = 0;
        int ready = ::poll(watched.data(), watched.size(), -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return true;
        }
        // Output is looked at before the exit, so bytes already waiting are read before false is
        // returned. A hang-up or error also lands here, and read then reports it.
        if (watched[0].revents) {
            ssize_t count = ::read(fd, buffer.data(), buffer.size());
            if (count > 0 || (count < 0 && errno == EINTR))
                continue;
            return true;
        }
        if (watched[1].revents)
            return false;
    }
}

int start_output_drain(platform::UniqueFd fd, std::string buffered, std::optional<ServerWatch> watch)
{
    try {
        std::thread([fd = std::move(fd), buffered = std::move(buffered), watch = std::move(watch)]() mutable noexcept {
            platform::name_this_thread("engine output");
            std::string().swap(buffered); // already read, so already discarded
            if (!watch) {
                drain_to_end(fd.get());
                return;
            }
            platform::guard_callback("workbench output", [&] {
                bool output_ended = drain_until_end_or_exit(fd.get(), watch->child.exit_fd());
                // Whatever else holds the pipe, nobody reads it from here on.
                fd.reset();
                follow_server_to_its_end(*watch, output_ended);
            });
        }).detach();
        return 0;
    } catch (const std::system_error& error) {
        // Zero means success to the caller, so an error without a number becomes EAGAIN.
        return error.code().value() ? error.code().value() : EAGAIN;
    }
}

} // namespace kestrum_desktop
