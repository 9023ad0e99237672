/*
 * Names the two sandbox programs by fixed path, without checking that they exist.
 */
#include "window/app/webkit_sandbox_tools.h"

namespace window {

SandboxTools webkit_sandbox_tools()
{
    return { "/usr/bin/bwrap", "/usr/bin/xdg-dbus-proxy" };
}

} // namespace window
