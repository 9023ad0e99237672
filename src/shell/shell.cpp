#include "shell/shell.h"

#include "shell/identity.h"

namespace kestrum_desktop {

StartupSlots Shell::startup_slots()
{
    return { launch, engine_process, identity::version };
}

} // namespace kestrum_desktop
