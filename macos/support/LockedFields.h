#pragma once
// Fields any thread reads and one writer replaces, each whole under one lock: the base of the
// app-wide state, the endpoint table and the registry's per-device aggregate. A reader gets a
// copy (records are shared read-only snapshots, so a copy is cheap); a writer swaps the new value
// in, and the value it replaced is released after the lock is let go, so no destructor runs
// under it.

#include <mutex>
#include <utility>

class LockedFields {
  protected:
    LockedFields() = default;
    LockedFields(const LockedFields&) = delete;
    LockedFields& operator=(const LockedFields&) = delete;
    ~LockedFields() = default;

    template <class T>
    T get(const T& field) const {
        std::lock_guard guard(mutex_);
        return field;
    }
    template <class T>
    void put(T& field, T value) {
        {
            std::lock_guard guard(mutex_);
            std::swap(field, value);
        }
        // `value` now holds the replaced one, released here outside the lock.
    }

    // For a step that reads and writes under the same lock.
    mutable std::mutex mutex_;
};
