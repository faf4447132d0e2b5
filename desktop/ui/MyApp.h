// The root of the client's screens: the design canvas inside the host's window, the screens of
// the routes "/login" (the initial one) and "/home" (`AppPages`, whose host it is), and the
// window's close request ("Confirm sign out?"). Navigation always replaces the whole route
// stack; the controllers of a route are closed when its screen goes.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <string>

#include "desktop/ui/AppPages.h"
#include "desktop/ui/WindowManager.h"

namespace nimbrel {

class MyApp : public QWidget, public WindowListener, public AppPages::Host {
    Q_OBJECT
  public:
    // Makes a route's screen (its binding registers the controllers lazily).
    using Page = std::function<QWidget*(QWidget* parent)>;
    static const std::map<std::string, Page>& routes();

    explicit MyApp(QWidget* parent = nullptr);
    ~MyApp() override;
    static MyApp* instance();

    QWidget* page() const { return page_; }
    const std::string& route() const override { return route_; }
    void replaceRoutes(const std::string& route) override;

    void onWindowClose() override;

  private:
    void closeDialogs();
    QPointer<QWidget> page_;
    std::string route_;
};

}  // namespace nimbrel
