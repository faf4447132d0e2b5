// A list whose watchers hear of every replacement or change of its entries, and a binding of a
// widget to a controller's observable value that may outlive or be outlived by the controller.
#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "desktop/core/Observable.h"

namespace nimbrel {

// Unlike Observable, a list tells its watchers of every change (its entries need not be
// comparable). Watchers run synchronously, in the order they were added.
template <class T>
class ObservableList {
  public:
    using Watcher = std::function<void(const std::vector<T>&)>;

    const std::vector<T>& get() const { return items_; }
    const std::vector<T>& operator()() const { return items_; }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }

    void set(std::vector<T> items) {
        items_ = std::move(items);
        notify();
    }
    // Changes the entries in place, then tells the watchers.
    template <class F>
    void update(F change) {
        change(items_);
        notify();
    }

    int watch(Watcher watcher) { return watchers_.add(std::move(watcher)); }
    void unwatch(int id) { watchers_.remove(id); }

  private:
    void notify() { watchers_.notify(items_); }

    std::vector<T> items_;
    Watchers<std::vector<T>> watchers_;
};

// Runs `apply` with the value now and at every change while both live: the watch goes with
// `owner`, and nothing is unwatched once the controller that `life` belongs to is gone.
template <class Value, class F>
void bindLive(QObject* owner, Value& value, const std::shared_ptr<bool>& life, F apply) {
    apply(value.get());
    const int id = value.watch([apply](const auto& v) { apply(v); });
    std::weak_ptr<bool> weak = life;
    QObject::connect(owner, &QObject::destroyed, [&value, id, weak] {
        if (weak.lock()) {
            value.unwatch(id);
        }
    });
}

}  // namespace nimbrel
