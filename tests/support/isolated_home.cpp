/*
 * Creates the folders below the temporary root, then points the environment at them through the
 * guard, which restores the old values when the object is dropped.
 */
#include "isolated_home.h"

namespace test_support {

IsolatedHome::IsolatedHome()
{
    std::filesystem::create_directories(bin());
    std::filesystem::create_directories(home());
    std::filesystem::create_directories(data_home());
    std::filesystem::create_directories(app_image());
    env.unset("KESTRUM_RUNTIME");
    env.set("APPDIR", app_image().string());
    env.set("PATH", bin().string() + ":/usr/bin:/bin");
    env.set("HOME", home().string());
    env.set("XDG_DATA_HOME", data_home().string());
}

} // namespace test_support
