#pragma once
// The shell's own main-window content, which its tests hand the delegate where the program's
// main.cpp hands it the home window's factory: the left column with the side bar, and the hooks
// the side bar reports to (tabs, local folders, sign-out).

#include <QLabel>
#include <QPointer>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <string>

#include "macos/app/WindowClasses.h"
#include "platform/foundation/NotificationCenter.h"

class SideTabView;

class ShellHomeVC : public ZQBaseVC {
    Q_OBJECT
  public:
    explicit ShellHomeVC(QWidget* parent = nullptr);
    ~ShellHomeVC() override;

    void viewDidLoad() override;
    void addSideTabView();
    // Asks whether to sign out; only the confirmation signs out.
    void logOut();
    // Local sign-out: the session ends and the login window comes back.
    void signOut();
    void openLocalFileFold(std::int64_t kind);
    void loadCameraView();
    void loadQuadScreenView();
    void loadAlertView();
    // A window is about to close: the main window (outside full screen) ends the program.
    void endApp(QWidget* closingWindow);

    SideTabView* sideTabView() const { return sideTabView_; }
    QWidget* leftColumn() const { return leftColumn_; }
    // "cameras", "quad" or "alerts".
    const std::string& currentView() const { return currentView_; }
    QWidget* signOutQuestion() const { return question_; }

    // What reveals a local folder in the file viewer (tests record it instead).
    using FolderOpener = std::function<void(const QUrl&)>;
    static void setFolderOpener(FolderOpener opener);

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void show(const std::string& name, const char* titleKey);

    QWidget* leftColumn_ = nullptr;
    SideTabView* sideTabView_ = nullptr;
    QLabel* content_ = nullptr;
    std::string currentView_;
    QPointer<QWidget> question_;
    bool shownSinceSignIn_ = false;
    platform::ObserverToken closeObserver_;
};
