/*
 * Collects output from a descriptor until a newline, end of file or the byte limit. Each pass
 * first works out how much room is left, then reads at most that much and looks for the newline in
 * the new bytes only. The line is checked as UTF-8 just before it is returned, while bytes after
 * the newline are handed over unchecked.
 */
#include "engine/first_line.h"

#include "engine/utf8_text.h"
#include "platform/os_error.h"
#include "platform/process.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace kestrum_desktop {

namespace {

    bool is_continuation(char byte)
    {
        return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
    }

    // `head` without the last character when the limit may have cut it: a
    // lead byte and at most two continuation bytes at its end.
    std::string_view without_cut_character(std::string_view head)
    {
        // For "a" E4 BD, start goes from 3 to 2, the byte before it is the lead E4, and "a"
        // remains. A complete multi-byte character at the end is left out too, which only narrows
        // the check: the caller still returns the whole head.
        std::size_t start = head.size();
        while (start > 0 && head.size() - start < 3 && is_continuation(head[start - 1]))
            --start;
        if (start > 0 && (static_cast<unsigned char>(head[start - 1]) & 0xC0) == 0xC0)
            return head.substr(0, start - 1);
        return head;
    }

} // namespace

std::variant<FirstLine, FirstLineUnended, FirstLineFailure> read_first_line(int fd, std::size_t limit)
{
    std::array<char, 8192> buffer;
    FirstLine result;
    for (;;) {
        // This cannot wrap below zero, since each read is capped at the room left. A newline in
        // the last allowed byte leaves the loop before this test, so that line counts as ended.
        std::size_t room = limit - result.line.size();
        if (room == 0) {
            if (!is_valid_utf8(without_cut_character(result.line)))
                return FirstLineFailure { "stream did not contain valid UTF-8" };
            return FirstLineUnended { std::move(result.line) };
        }
        ssize_t count = ::read(fd, buffer.data(), std::min(buffer.size(), room));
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
