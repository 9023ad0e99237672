#pragma once

// Typed signal connections. A handler is a plain function marked noexcept
// whose first parameter is the emitting instance's type, so the compiler
// checks both what GLib cannot and that no exception can reach C. The
// connection owns its handler id and disconnects it when it goes; it holds
// the instance weakly, so it may outlive it.

#include <glib-object.h>

#include <memory>
#include <type_traits>
#include <utility>

namespace platform {

class SignalConnection {
public:
    SignalConnection() { g_weak_ref_init(&instance_, nullptr); }
    SignalConnection(gpointer instance, gulong id) : id_(id) { g_weak_ref_init(&instance_, instance); }
    SignalConnection(SignalConnection&& other) noexcept : SignalConnection() { take(other); }
    SignalConnection& operator=(SignalConnection&& other) noexcept
    {
        if (this != &other) {
            disconnect();
            take(other);
        }
        return *this;
    }
    SignalConnection(const SignalConnection&) = delete;
    SignalConnection& operator=(const SignalConnection&) = delete;
    ~SignalConnection()
    {
        disconnect();
        g_weak_ref_clear(&instance_);
    }

    gulong id() const { return id_; }

    // Disconnects the handler if the instance is still alive and it is
    // still connected; safe to call more than once.
    void disconnect() noexcept
    {
        if (!id_)
            return;
        if (gpointer instance = g_weak_ref_get(&instance_)) {
            if (g_signal_handler_is_connected(instance, id_))
                g_signal_handler_disconnect(instance, id_);
            g_object_unref(instance);
        }
        g_weak_ref_set(&instance_, nullptr);
        id_ = 0;
    }

private:
    void take(SignalConnection& other) noexcept
    {
        gpointer instance = g_weak_ref_get(&other.instance_);
        g_weak_ref_set(&instance_, instance);
        if (instance)
            g_object_unref(instance);
        g_weak_ref_set(&other.instance_, nullptr);
        id_ = std::exchange(other.id_, 0);
    }

    GWeakRef instance_;
    gulong id_ = 0;
};

namespace detail {

    template<typename Handler>
    struct SignalHandlerTraits {
        static constexpr bool is_noexcept_function = false;
    };
    template<typename Result, typename Instance, typename... Rest>
    struct SignalHandlerTraits<Result (*)(Instance*, Rest...) noexcept> {
        static constexpr bool is_noexcept_function = true;
        using instance = Instance;
    };

    template<typename Handler, typename Instance>
    concept SignalHandlerOf = SignalHandlerTraits<Handler>::is_noexcept_function
        && std::is_same_v<typename SignalHandlerTraits<Handler>::instance, Instance>;

} // namespace detail

// Connects `handler` with `data`, which must outlive the connection.
template<typename Instance, typename Handler>
    requires detail::SignalHandlerOf<Handler, Instance>
[[nodiscard]] SignalConnection connect(Instance* instance, const char* signal, Handler handler, gpointer data)
{
    return { instance, g_signal_connect_data(instance, signal, reinterpret_cast<GCallback>(handler), data, nullptr,
                           GConnectFlags(0)) };
}

// As connect(), but `handler` runs after the instance's own class handler:
// for an event signal, only when the widget left the event alone.
template<typename Instance, typename Handler>
    requires detail::SignalHandlerOf<Handler, Instance>
[[nodiscard]] SignalConnection connect_after(Instance* instance, const char* signal, Handler handler, gpointer data)
{
    return { instance, g_signal_connect_data(instance, signal, reinterpret_cast<GCallback>(handler), data, nullptr,
                           G_CONNECT_AFTER) };
}

// Connects `handler` with data the connection owns: `data` is deleted when
// the handler is disconnected or the instance goes.
template<typename Instance, typename Handler, typename Data>
    requires detail::SignalHandlerOf<Handler, Instance>
[[nodiscard]] SignalConnection connect(Instance* instance, const char* signal, Handler handler, std::unique_ptr<Data> data)
{
    auto destroy = +[](gpointer owned, GClosure*) noexcept { delete static_cast<Data*>(owned); };
    return { instance, g_signal_connect_data(instance, signal, reinterpret_cast<GCallback>(handler), data.release(),
                           destroy, GConnectFlags(0)) };
}

} // namespace platform
