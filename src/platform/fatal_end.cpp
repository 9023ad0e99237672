#include "platform/fatal_end.h"

#include <dlfcn.h>
#include <signal.h>

#include <atomic>

namespace platform {

namespace {

    std::atomic<FatalEndHook> hook { nullptr };

    void run_hook_once() noexcept
    {
        if (FatalEndHook once = hook.exchange(nullptr))
            once();
    }

    // The handler is reset to the default as it is entered, and the signal
    // is blocked while it runs: raised again, it ends the program on return.
    void on_signal(int signal) noexcept
    {
        run_hook_once();
        ::raise(signal);
    }

    // Xlib's types, without its headers: only the handler's shape matters.
    using IoErrorHandler = int (*)(void* display);
    using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
    std::atomic<IoErrorHandler> toolkit_handler { nullptr };

    int on_lost_display(void* display)
    {
        run_hook_once();
        IoErrorHandler next = toolkit_handler.load();
        return next ? next(display) : 0;
    }

} // namespace

void on_fatal_end(FatalEndHook next)
{
    hook = next;
    struct sigaction action {};
    action.sa_handler = on_signal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : { SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP })
        ::sigaction(signal, &action, nullptr);
}

void run_hook_before_lost_display_exit()
{
    // Looked up rather than linked: the display library is the toolkit's,
    // loaded only with its X11 side.
    auto set = reinterpret_cast<SetIoErrorHandler>(::dlsym(RTLD_DEFAULT, "XSetIOErrorHandler"));
    if (!set)
        return;
    IoErrorHandler previous = set(on_lost_display);
    if (previous != on_lost_display)
        toolkit_handler = previous;
}

} // namespace platform
