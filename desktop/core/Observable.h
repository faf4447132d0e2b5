// A value that tells its watchers when it really changes. Watchers run synchronously inside
// `set`, in the order they were added, and only when the new value differs from the old one.
// Copying an observable copies its value, not its watchers: a copied record starts unwatched.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace nimbrel {

// The watchers of an observable: called in the order they were added. A watcher may add or
// remove watchers while it runs; the walk goes over a snapshot of the ids, and a watcher removed
// meanwhile is not called.
template <class... Args>
class Watchers {
  public:
    using Watcher = std::function<void(const Args&...)>;

    int add(Watcher watcher) {
        const int id = nextId_++;
        watchers_.emplace(id, std::move(watcher));
        return id;
    }
    void remove(int id) { watchers_.erase(id); }

    void notify(const Args&... args) {
        std::vector<int> ids;
        for (const auto& entry : watchers_) {
            ids.push_back(entry.first);
        }
        for (int id : ids) {
            auto it = watchers_.find(id);
            if (it != watchers_.end()) {
                Watcher watcher = it->second;
                watcher(args...);
            }
        }
    }

  private:
    std::map<int, Watcher> watchers_;
    int nextId_ = 1;
};

template <class T>
class Observable {
  public:
    using Watcher = std::function<void(const T&)>;

    Observable() = default;
    explicit Observable(T value) : value_(std::move(value)) {}
    Observable(const Observable& other) : value_(other.value_) {}
    Observable& operator=(const Observable& other) {
        set(other.value_);
        return *this;
    }

    const T& get() const { return value_; }
    const T& operator()() const { return value_; }

    void set(T value) {
        if (value == value_) {
            return;
        }
        value_ = std::move(value);
        watchers_.notify(value_);
    }

    int watch(Watcher watcher) { return watchers_.add(std::move(watcher)); }
    void unwatch(int id) { watchers_.remove(id); }

  private:
    T value_{};
    Watchers<T> watchers_;
};

// A map whose watchers hear of every entry that really changes (key and new value) and of
// every clearing (key and nothing).
template <class K, class V>
class ObservableMap {
  public:
    using Watcher = std::function<void(const K&, const std::optional<V>&)>;

    std::optional<V> get(const K& key) const {
        auto it = values_.find(key);
        return it == values_.end() ? std::nullopt : std::optional<V>(it->second);
    }
    bool contains(const K& key) const { return values_.count(key) != 0; }
    const std::map<K, V>& values() const { return values_; }
    size_t size() const { return values_.size(); }

    void set(const K& key, V value) {
        auto it = values_.find(key);
        if (it != values_.end() && it->second == value) {
            return;
        }
        values_[key] = value;
        notify(key, std::optional<V>(std::move(value)));
    }

    void clear() {
        std::vector<K> keys;
        for (const auto& entry : values_) {
            keys.push_back(entry.first);
        }
        values_.clear();
        for (const auto& key : keys) {
            notify(key, std::nullopt);
        }
    }

    int watch(Watcher watcher) { return watchers_.add(std::move(watcher)); }
    void unwatch(int id) { watchers_.remove(id); }

  private:
    void notify(const K& key, const std::optional<V>& value) { watchers_.notify(key, value); }

    std::map<K, V> values_;
    Watchers<K, std::optional<V>> watchers_;
};

}  // namespace nimbrel
