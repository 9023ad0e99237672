#include "engine/first_line.h"

#include "engine/utf8_text.h"
#include "platform/os_error.h"
#include "platform/process.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace kestrum_desktop {

std::variant<FirstLine, FirstLineFailure> read_first_line(int fd)
{
    std::array<char, 8192> buffer;
    FirstLine result;
    for (;;) {
        ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return FirstLineFailure { platform::os_error_text(errno) };
        }
        if (count == 0)
            break;
        const char* begin = buffer.data();
        const char* end = begin + count;
        auto* newline = static_cast<const char*>(std::memchr(begin, '\n', static_cast<size_t>(count)));
        if (newline) {
            result.line.append(begin, newline + 1);
            result.buffered.assign(newline + 1, end);
            break;
        }
        result.line.append(begin, end);
    }
    if (!is_valid_utf8(result.line))
        return FirstLineFailure { "stream did not contain valid UTF-8" };
    return result;
}

} // namespace kestrum_desktop
