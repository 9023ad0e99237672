#include "shell/application.h"

// Kestrum desktop takes no arguments: users open it from their desktop menu.
int main()
{
    kestrum_desktop::run_application();
}
