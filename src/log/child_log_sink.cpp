#include "log/log.h"

#include <fcntl.h>

namespace kestrum_desktop {

platform::Stdio child_log_sink(const std::filesystem::path& log_path)
{
    platform::UniqueFd file(::open(log_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (!file)
        return platform::Stdio::null();
    return platform::Stdio::file(std::move(file));
}

} // namespace kestrum_desktop
