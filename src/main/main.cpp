#include "platform/standard_streams.h"
#include "shell/application.h"

// Kestrum desktop takes no arguments: users open it from their desktop menu.
int main()
{
    // Before anything opens a descriptor: one that lands on a closed 0-2
    // would receive whatever is written to that stream.
    platform::open_closed_standard_streams();
    kestrum_desktop::run_application();
}
