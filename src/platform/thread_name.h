#pragma once

// Every thread of the program's own carries a name, so that a look at
// /proc/<pid>/task/*/comm (or at top, gdb, a core file) tells them apart.
// The kernel keeps at most 15 bytes; a longer name does not compile.

#include <string_view>

namespace platform {

class ThreadName {
public:
    consteval ThreadName(const char* text)
        : text_(text)
    {
        // Not a constant expression, so a name too long stops the build.
        if (std::string_view(text).size() > 15)
            throw "a thread's name is at most 15 bytes";
    }

    const char* text() const { return text_; }

private:
    const char* text_;
};

// Names the calling thread; a thread left unnamed only looks like the
// main thread, so a failure is not worth reporting.
void name_this_thread(ThreadName name) noexcept;

} // namespace platform
