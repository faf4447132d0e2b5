/*
 * Keeps one screen alive at a time and swaps it by route name. replaceRoutes() finds the route's
 * factory, tears down what belongs to the old route, makes the new route current and only then
 * builds its screen. The constructor registers the navigator root and the window listener before
 * it opens the login route, and the destructor takes both dialogs and screen down before the
 * controllers. A close request becomes a question, answered through the home controller if there
 * is one.
 */
#include "desktop/ui/MyApp.h"

#include <QStackedLayout>

#include "desktop/core/AppSession.h"
#include "desktop/texts/l10n.h"
#include "desktop/ui/Controllers.h"
#include "desktop/ui/DialogPage.h"
#include "desktop/ui/HomeController.h"
#include "desktop/ui/HomeView.h"
#include "desktop/ui/LoginView.h"
#include "desktop/ui/NmbToast.h"

namespace nimbrel {

namespace {

// The QPointer turns null by itself when the widget dies, so instance() gives null afterwards, not
// a dangling pointer.
QPointer<MyApp>& appSlot() {
    static QPointer<MyApp> app;
    return app;
}

}  // namespace

const std::map<std::string, MyApp::Page>& MyApp::routes() {
    static const std::map<std::string, Page> table = {
        {AppPages::kLogin, [](QWidget* parent) -> QWidget* { return new LoginView(parent); }},
        {AppPages::kHome, [](QWidget* parent) -> QWidget* { return new HomeView(parent); }},
    };
    return table;
}

MyApp::MyApp(QWidget* parent) : QWidget(parent) {
    setObjectName("MyApp");
    appSlot() = this;
    new QStackedLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    Navigator::setRoot(this);
    WindowManager::instance().addListener(this);
    // onWindowClose() returns without asking unless this flag is set.
    WindowManager::instance().setPreventClose(true);
    replaceRoutes(AppPages::kLogin);
}

MyApp::~MyApp() {
    AppPages::removeHost(this);
    WindowManager::instance().removeListener(this);
    NmbToast::clear();
    closeDialogs();
    delete page_.data();
    Controllers::removeAll();
}

void MyApp::closeDialogs() {
    // Dialogs watch controllers of the route; they go before those controllers do.
    for (DialogPage* dialog : findChildren<DialogPage*>(Qt::FindDirectChildrenOnly)) {
        delete dialog;
    }
}

MyApp* MyApp::instance() {
    return appSlot();
}

void MyApp::replaceRoutes(const std::string& route) {
    auto found = routes().find(route);
    // An unknown route changes nothing: screen, controllers and route_ stay as they are.
    if (found == routes().end()) {
        return;
    }
    // The old screen goes first, then its controllers (the screen watches their values).
    const std::string old = route_;
    closeDialogs();
    delete page_.data();
    if (!old.empty()) {
        Controllers::removeRoute(old);
    }
    route_ = route;
    // Comes before the factory runs, so the new route is already current while its screen is being
    // built.
    Controllers::setCurrentRoute(route);
    page_ = found->second(this);
    layout()->addWidget(page_);
    page_->show();
}

void MyApp::onWindowClose() {
    if (!WindowManager::instance().isPreventClose()) {
        return;
    }
    // The object name set after show() below is what lets a second close request find the first
    // dialog.
    if (findChild<ConfirmDialog*>("closeConfirm") != nullptr) {
        return;  // already asking
    }
    const S s = S::current();
    auto* dialog =
        ConfirmDialog::show(s.signout_confirm_msg(), s.common_confirm(), s.common_cancel(), [] {
            // What the question says: sign out (bounded), stop
            // the plugin, then end.
            if (auto* home = Controllers::find<HomeController>()) {
                home->logoutAndQuit();
            } else {
                AppPages::quit(0);
            }
        });
    dialog->setObjectName("closeConfirm");
}

}  // namespace nimbrel
