#pragma once

// Owns one GLib timeout on the default main context: started again, it
// starts over (a debounce); dropped, it is removed.

#include "platform/callback_guard.h"

#include <glib.h>

#include <functional>
#include <utility>

namespace platform {

class TimeoutSource {
public:
    TimeoutSource() = default;
    TimeoutSource(const TimeoutSource&) = delete;
    TimeoutSource& operator=(const TimeoutSource&) = delete;
    ~TimeoutSource() { stop(); }

    // Runs `work` once, `milliseconds` from now, unless stopped or restarted.
    void start(guint milliseconds, std::function<void()> work)
    {
        stop();
        id_ = g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, &fire, new Pending { this, std::move(work) }, &forget);
    }
    void stop() noexcept
    {
        if (id_)
            g_source_remove(std::exchange(id_, 0));
    }
    bool active() const { return id_ != 0; }

private:
    struct Pending {
        TimeoutSource* owner;
        std::function<void()> work;
    };
    static gboolean fire(gpointer data) noexcept
    {
        auto* pending = static_cast<Pending*>(data);
        // Cleared first: the work may drop the owner.
        pending->owner->id_ = 0;
        guard_callback("timer", pending->work);
        return G_SOURCE_REMOVE;
    }
    static void forget(gpointer data) noexcept { delete static_cast<Pending*>(data); }

    guint id_ = 0;
};

} // namespace platform
