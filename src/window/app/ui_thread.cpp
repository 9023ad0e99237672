#include "window/app/application.h"

#include "platform/callback_guard.h"

#include <glib.h>

namespace window {

void AppHandle::post_to_ui(std::function<void()> work) const
{
    // g_idle_add is safe from any thread and wakes the default main context.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) noexcept -> gboolean {
            platform::guard_callback("work on the UI thread", *static_cast<std::function<void()>*>(data));
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(work)),
        [](gpointer data) noexcept { delete static_cast<std::function<void()>*>(data); });
}

} // namespace window
