#include "platform/path_service.h"
#include "platform/standard_streams.h"
#include "shell/application.h"

// Kestrum desktop takes no arguments: users open it from their desktop menu.
int main()
{
    // Before anything opens a descriptor: one that lands on a closed 0-2
    // would receive whatever is written to that stream.
    platform::open_closed_standard_streams();
    // Before the toolkit or any thread reads the environment.
    platform::ignore_relative_base_folders();
    kestrum_desktop::run_application();
}
