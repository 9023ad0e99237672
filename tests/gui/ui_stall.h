#pragma once

// How long the UI thread was kept from its main loop: a GLib timer ticks
// every few milliseconds and keeps the longest gap between two ticks.

#include <glib.h>

#include <chrono>

namespace kestrum_test {

class UiStallMeter {
public:
    UiStallMeter();
    ~UiStallMeter();
    UiStallMeter(const UiStallMeter&) = delete;
    UiStallMeter& operator=(const UiStallMeter&) = delete;

    // The longest gap between two ticks since the start or the last restart.
    std::chrono::milliseconds longest() const;
    void restart();

private:
    static gboolean tick(gpointer self) noexcept;

    guint id_ = 0;
    std::chrono::steady_clock::time_point last_;
    std::chrono::steady_clock::duration longest_ {};
};

} // namespace kestrum_test
