#pragma once

// Owners for what GLib and WebKit hand out besides GObjects: values with
// their own ref and unref functions, errors, and g_malloc'd memory.

#include <gio/gio.h>
#include <glib.h>

#include <memory>
#include <string>
#include <utility>

namespace platform {

// Owns one reference to a value counted by `Ref` and `Unref` (GBytes,
// SoupMessageHeaders, WebKitUserScript, ...).
template<typename T, auto Ref, auto Unref>
class RefHolder {
public:
    RefHolder() = default;
    // Takes over a reference the caller owns (a "transfer full" return).
    static RefHolder adopt(T* value)
    {
        RefHolder holder;
        holder.value_ = value;
        return holder;
    }
    // Adds a reference of its own.
    static RefHolder retain(T* value)
    {
        if (value)
            Ref(value);
        return adopt(value);
    }

    RefHolder(RefHolder&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
    RefHolder& operator=(RefHolder&& other) noexcept
    {
        if (this != &other) {
            reset();
            value_ = std::exchange(other.value_, nullptr);
        }
        return *this;
    }
    RefHolder(const RefHolder& other) : value_(other.value_)
    {
        if (value_)
            Ref(value_);
    }
    RefHolder& operator=(const RefHolder& other)
    {
        if (this != &other)
            *this = retain(other.value_);
        return *this;
    }
    ~RefHolder() { reset(); }

    T* get() const { return value_; }
    explicit operator bool() const { return value_ != nullptr; }
    // Hands the reference to a callee that takes ownership.
    T* release() { return std::exchange(value_, nullptr); }
    void reset()
    {
        if (auto* value = std::exchange(value_, nullptr))
            Unref(value);
    }

private:
    T* value_ = nullptr;
};

using BytesHolder = RefHolder<GBytes, g_bytes_ref, g_bytes_unref>;

// Owns the GError a call may set through out().
class ErrorHolder {
public:
    ErrorHolder() = default;
    ErrorHolder(const ErrorHolder&) = delete;
    ErrorHolder& operator=(const ErrorHolder&) = delete;
    ~ErrorHolder()
    {
        if (error_)
            g_error_free(error_);
    }

    GError** out() { return &error_; }
    explicit operator bool() const { return error_ != nullptr; }
    std::string message() const { return error_ && error_->message ? error_->message : ""; }
    // A cancelled call is no failure worth reporting.
    bool cancelled() const { return g_error_matches(error_, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

private:
    GError* error_ = nullptr;
};

// Owns memory from g_malloc.
struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
using GCharHolder = std::unique_ptr<char, GFreeDeleter>;

// Owns a list's links, not what they point to.
struct GListDeleter {
    void operator()(GList* list) const { g_list_free(list); }
};
using GListHolder = std::unique_ptr<GList, GListDeleter>;

} // namespace platform
