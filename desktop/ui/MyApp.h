// The root of the client's screens: the design canvas inside the host's window, the routes
// "/login" (the initial one) and "/home", and the window's close request ("Confirm sign out?").
// Navigation always replaces the whole route stack; the controllers of a route are closed when
// its screen goes.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <string>

#include "desktop/ui/WindowManager.h"

namespace nimbrel {

class AppPages {
  public:
    static constexpr const char* kLogin = "/login";
    static constexpr const char* kHome = "/home";
    // Makes a route's screen (its binding registers the controllers lazily).
    using Page = std::function<QWidget*(QWidget* parent)>;
    static const std::map<std::string, Page>& routes();

    // Replaces every route by `route`, one main-queue turn later (the caller may belong to the
    // screen that goes).
    static void offAllNamed(const std::string& route);
    static std::string current();
};

class MyApp : public QWidget, public WindowListener {
    Q_OBJECT
  public:
    explicit MyApp(QWidget* parent = nullptr);
    ~MyApp() override;
    static MyApp* instance();

    QWidget* page() const { return page_; }
    const std::string& route() const { return route_; }
    void replaceRoutes(const std::string& route);

    // What ends the program (QCoreApplication::exit by default); tests watch it.
    static void setQuitHandler(std::function<void(int)> quit);
    static void quit(int code);

    void onWindowClose() override;

  private:
    void closeDialogs();
    QPointer<QWidget> page_;
    std::string route_;
};

}  // namespace nimbrel
