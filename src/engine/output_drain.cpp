#include "engine/output_drain.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <thread>

namespace kestrum_desktop {

void drain_to_end(int fd)
{
    std::array<char, 8192> buffer;
    for (;;) {
        ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count > 0)
            continue;
        if (count < 0 && errno == EINTR)
            continue;
        return;
    }
}

int start_output_drain(platform::UniqueFd fd, std::string buffered)
{
    try {
        // Nothing here can throw: the body is plain reads into a fixed buffer.
        std::thread([fd = std::move(fd), buffered = std::move(buffered)]() mutable noexcept {
            std::string().swap(buffered); // already read, so already discarded
            drain_to_end(fd.get());
        }).detach();
        return 0;
    } catch (const std::system_error& error) {
        return error.code().value() ? error.code().value() : EAGAIN;
    }
}

} // namespace kestrum_desktop
