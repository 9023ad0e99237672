/*
 * A timeout on the main loop stamps last_ at each tick, so a blocked loop shows up as a late tick
 * and a wide gap.
 */
#include "ui_stall.h"

namespace kestrum_test {

namespace {

constexpr guint tick_ms = 10;

} // namespace

UiStallMeter::UiStallMeter() : last_(std::chrono::steady_clock::now())
{
    id_ = g_timeout_add(tick_ms, &tick, this);
}

UiStallMeter::~UiStallMeter()
{
    // The source holds a bare `this`, so it must not outlive the meter.
    if (id_)
        g_source_remove(id_);
}

std::chrono::milliseconds UiStallMeter::longest() const
{
    // Counts a stall still under way: longest_ 30 ms with 200 ms since last_ gives 200.
    auto since_last = std::chrono::steady_clock::now() - last_;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::max(longest_, since_last));
}

void UiStallMeter::restart()
{
    last_ = std::chrono::steady_clock::now();
    longest_ = {};
}

gboolean UiStallMeter::tick(gpointer data) noexcept
{
    auto* self = static_cast<UiStallMeter*>(data);
    auto now = std::chrono::steady_clock::now();
    self->longest_ = std::max(self->longest_, now - self->last_);
    self->last_ = now;
    return G_SOURCE_CONTINUE;
}

} // namespace kestrum_test
