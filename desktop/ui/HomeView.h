// The home frame: a narrow side bar (account menu, vertical tab bar, settings button) beside
// the selected tab's page, and the sign-out overlay.
#pragma once

#include <QWidget>
#include <vector>

class QMenu;
class QStackedWidget;
class QToolButton;
class QLabel;

namespace nimbrel {

class HomeController;

class HomeView : public QWidget {
    Q_OBJECT
  public:
    explicit HomeView(QWidget* parent = nullptr);
    HomeController* controller() const { return controller_; }
    // The sign-out question; "Confirm" signs out.
    void logoutDialog();
    QMenu* accountMenu() const { return menu_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void buildSideBar();
    void buildAccountMenu();
    void buildPages();
    void bindState();
    void relayout();
    void redrawTabs();

    HomeController* controller_;
    QWidget* sideBar_;
    QToolButton* account_;
    QMenu* menu_;
    std::vector<QToolButton*> tabButtons_;
    QToolButton* settings_;
    QStackedWidget* pages_;
    QWidget* overlay_;
};

}  // namespace nimbrel
