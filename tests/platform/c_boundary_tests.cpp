// The edge between C and C++: exceptions become reported lines, typed signal
// connections own their handler ids, and a variable the program sets on
// itself for WebKit never reaches its children.

#include "platform/callback_guard.h"
#include "platform/diagnostics.h"
#include "platform/gtk/gobject_ptr.h"
#include "window/app/renderer_choice.h"
#include "platform/gtk/signal_connection.h"
#include "platform/process.h"

#include "support/reported_lines.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using test_support::ReportedLines;

namespace {

TEST(CallbackGuard, AnExceptionBecomesOneReportedLineAndTheFallback)
{
    ReportedLines reported;
    // Each row gives a body, the value the guard must hand back and the exact lines it must
    // report. The first body returns 7, not the fallback -1, so a result passed through cannot be
    // mistaken for a fallback.
    struct Case {
        const char* name;
        std::function<int()> body;
        int expected;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        { "returns", [] { return 7; }, 7, {} },
        { "std exception", []() -> int { throw std::runtime_error("disk on fire"); }, -1, { "hook: disk on fire" } },
        { "anything else", []() -> int { throw 42; }, -1, { "hook: unknown exception" } },
    };
    for (const auto& c : cases) {
        // The whole list is compared below, so a line left from the row before would fail this
        // one.
        reported.lines.clear();
        EXPECT_EQ(platform::guard_callback("hook", c.body, -1), c.expected) << c.name;
        EXPECT_EQ(reported.lines, c.lines) << c.name;
    }

    bool ran = false;
    // A void body has no result, so no fallback is passed. The flag shows that the body ran as far
    // as its throw.
    platform::guard_callback("void hook", [&] {
        ran = true;
        throw std::logic_error("late");
    });
    EXPECT_TRUE(ran);
    // Only the last line is looked at, because the final row above left its own line in the list.
    EXPECT_EQ(reported.lines.back(), "void hook: late");
}

TEST(CallbackGuard, AThrowingSinkFallsBackToStandardErrorWithoutEscaping)
{
    platform::set_diagnostic_sink([](std::string_view) { throw std::runtime_error("sink broken"); });
    testing::internal::CaptureStderr();
    platform::report_diagnostic("still said");
    std::string said = testing::internal::GetCapturedStderr();
    // The sink is put back before the check, so that a failure reported from here on does not meet
    // the throwing one.
    platform::set_diagnostic_sink(nullptr);
    EXPECT_EQ(said, "still said\n");
}

struct Counter {
    int calls = 0;
    // Points at a count outside the object, so that it can be read after the Counter has gone. The
    // destructor follows it unchecked: set it before any Counter dies.
    int* destroyed = nullptr;
    ~Counter() { ++*destroyed; }
};

// GLib calls this from C frames, which an exception must not cross, hence noexcept. `data` is the
// Counter given to connect, whether borrowed or owned.
void count_cancel(GCancellable*, gpointer data) noexcept { ++static_cast<Counter*>(data)->calls; }

std::unique_ptr<Counter> owned_counter(int* destroyed)
{
    auto counter = std::make_unique<Counter>();
    counter->destroyed = destroyed;
    return counter;
}

TEST(SignalConnection, OwnsItsHandlerIdAndDisconnectsWhenDropped)
{
    auto owned = platform::GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    GCancellable* cancellable = owned.get();
    // Declared before the counter, whose destructor still adds to it when the test ends.
    int destroyed = 0;
    Counter counter;
    counter.destroyed = &destroyed;
    {
        // A plain pointer is only borrowed: the counter has to outlive the connection, and so
        // stands outside this block.
        auto connection = platform::connect(cancellable, "cancelled", &count_cancel, &counter);
        EXPECT_NE(connection.id(), 0u);
        EXPECT_TRUE(g_signal_handler_is_connected(cancellable, connection.id()));
        // The signal is emitted inside this call, so the count can be checked straight after it.
        g_cancellable_cancel(cancellable);
        EXPECT_EQ(counter.calls, 1);

        // Moving keeps one live connection.
        platform::SignalConnection moved = std::move(connection);
        // An id of 0 marks the moved-from connection as empty, leaving `moved` as the one that
        // disconnects at the end of the block.
        EXPECT_EQ(connection.id(), 0u);
        EXPECT_TRUE(g_signal_handler_is_connected(cancellable, moved.id()));
    }
    // Cancelling an already cancelled object emits nothing. Without the reset, the count would
    // stay at 1 even if the handler were still connected.
    g_cancellable_reset(cancellable);
    g_cancellable_cancel(cancellable);
    EXPECT_EQ(counter.calls, 1) << "a dropped connection no longer calls its handler";
}

TEST(SignalConnection, OwnedDataGoesWithTheHandlerAndTheConnectionMayOutliveTheInstance)
{
    int destroyed = 0;

    // Dropped connection: the data goes at once.
    auto first = platform::GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    {
        auto connection = platform::connect(first.get(), "cancelled", &count_cancel, owned_counter(&destroyed));
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
    first.reset();

    // Instance gone first: the data goes with it, and dropping the
    // connection afterwards touches nothing.
    auto second = platform::GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    auto connection = platform::connect(second.get(), "cancelled", &count_cancel, owned_counter(&destroyed));
    // This drops the only reference, so the instance is finalized and its handlers go with it,
    // taking the count from 1 to 2.
    second.reset();
    EXPECT_EQ(destroyed, 2);
    connection.disconnect();
    connection.disconnect();
}

// The environment a child of this process sees, one variable a line.
std::string child_environment()
{
    platform::Command command;
    command.program = "/usr/bin/env";
    command.stdout_ = platform::Stdio::piped();
    auto spawned = platform::spawn(command);
    auto* child = std::get_if<platform::ChildProcess>(&spawned);
    if (!child)
        return "spawn failed";
    platform::UniqueFd output = child->take_stdout();
    std::string text;
    char buffer[4096];
    // Reads until end of output or an error, and before the wait: a child blocked on a full pipe
    // would never end.
    for (ssize_t n; (n = ::read(output.get(), buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    child->wait();
    // The newline in front lets the first variable be found by "\nNAME=" like the others, and
    // keeps a search from matching the tail of a longer name.
    return "\n" + text;
}

TEST(RendererChoice, TheProgramsOwnSwitchNeverReachesItsChildren)
{
    if (std::filesystem::exists("/dev/dri"))
        GTEST_SKIP() << "this machine may have a render node: the switch is never set here";

    // A value the user set wins and stays theirs, children included.
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "0", 1);
    window::choose_renderer();
    EXPECT_STREQ(getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), "0");
    EXPECT_NE(child_environment().find("\nWEBKIT_DISABLE_DMABUF_RENDERER=0\n"), std::string::npos);

    // Without one, the program sets it for WebKit only.
    unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");
    window::choose_renderer();
    EXPECT_STREQ(getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), "1");
    std::string seen = child_environment();
    // Searched without "=", so that even an empty value left behind would be found.
    EXPECT_EQ(seen.find("WEBKIT_DISABLE_DMABUF_RENDERER"), std::string::npos) << seen;
    EXPECT_NE(seen.find("\nPATH="), std::string::npos) << "the rest of the environment is passed on";
}

} // namespace
