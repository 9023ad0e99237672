#pragma once

#include <glib-object.h>

#include <utility>

namespace platform {

// Owns one reference to a GObject.
template<typename T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    // Takes over a reference the caller owns (a "transfer full" return).
    static GObjectPtr adopt(T* object)
    {
        GObjectPtr p;
        p.object_ = object;
        return p;
    }
    // Adds a reference of its own.
    static GObjectPtr retain(T* object)
    {
        if (object)
            g_object_ref(object);
        return adopt(object);
    }

    GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr&& other) noexcept
    {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    GObjectPtr(const GObjectPtr& other) : object_(other.object_)
    {
        if (object_)
            g_object_ref(object_);
    }
    GObjectPtr& operator=(const GObjectPtr& other)
    {
        if (this != &other)
            *this = retain(other.object_);
        return *this;
    }
    ~GObjectPtr() { reset(); }

    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    void reset()
    {
        if (auto* object = std::exchange(object_, nullptr))
            g_object_unref(object);
    }

private:
    T* object_ = nullptr;
};

// Owns memory from g_malloc.
struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};

} // namespace platform
