#include "platform/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

bool open_closed_standard_streams()
{
    bool filled = true;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // Standard streams stay open across exec (the desktop opener inherits
        // them), so no close-on-exec here. The lowest free descriptor is the
        // one that is closed, as the lower ones are open by now.
        int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd) {
            if (opened >= 0)
                ::close(opened);
            filled = false;
        }
    }
    return filled;
}

} // namespace platform
