#pragma once

#include <mutex>
#include <utility>

namespace platform {

// A value behind its own lock. Hold the lock only to copy or replace.
template<typename T>
class Locked {
public:
    class Guard {
    public:
        Guard(std::mutex& mutex, T& value) : lock_(mutex), value_(value) {}
        T& operator*() { return value_; }
        T* operator->() { return &value_; }
        void unlock() { lock_.unlock(); }

    private:
        std::unique_lock<std::mutex> lock_;
        T& value_;
    };

    Locked() = default;
    explicit Locked(T initial) : value_(std::move(initial)) {}

    Guard lock() { return Guard(mutex_, value_); }

    T copy()
    {
        std::lock_guard guard(mutex_);
        return value_;
    }

    void replace(T value)
    {
        // The old value is destroyed after the lock is released.
        T old;
        {
            std::lock_guard guard(mutex_);
            old = std::exchange(value_, std::move(value));
        }
    }

private:
    std::mutex mutex_;
    T value_ {};
};

} // namespace platform
