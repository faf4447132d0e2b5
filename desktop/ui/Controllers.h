// The registry of screen controllers. A controller is registered by type, or by type and a
// text tag where one exists per item; registering starts it (onInit now, onReady one main-queue
// turn later), registering again under a taken key returns the one already there, and removing
// it runs its close step. Controllers registered while a route is current belong to that route
// and are closed with it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

namespace nimbrel {

class Controller {
  public:
    virtual ~Controller() = default;
    virtual void onInit() {}
    virtual void onReady() {}
    virtual void onClose() {}
};

class Controllers {
  public:
    template <class T>
    static T* put(std::function<std::unique_ptr<T>()> make, const std::string& tag = "") {
        const Key key{std::type_index(typeid(T)), tag};
        if (Controller* found = lookup(key)) {
            return static_cast<T*>(found);
        }
        return static_cast<T*>(insert(key, make()));
    }
    template <class T>
    static T* put(const std::string& tag = "") {
        return put<T>([] { return std::make_unique<T>(); }, tag);
    }
    template <class T>
    static T* find(const std::string& tag = "") {
        return static_cast<T*>(lookup({std::type_index(typeid(T)), tag}));
    }
    template <class T>
    static void remove(const std::string& tag = "") {
        removeKey({std::type_index(typeid(T)), tag});
    }

    // The route whose controllers are being registered now.
    static void setCurrentRoute(const std::string& route);
    // Closes and drops every controller of `route`, newest first.
    static void removeRoute(const std::string& route);
    // Closes and drops every controller (tests, program end).
    static void removeAll();

  private:
    using Key = std::pair<std::type_index, std::string>;
    static Controller* lookup(const Key& key);
    static Controller* insert(const Key& key, std::unique_ptr<Controller> controller);
    static void removeKey(const Key& key);
};

}  // namespace nimbrel
