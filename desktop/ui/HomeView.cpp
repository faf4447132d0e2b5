/*
 * Builds the home frame and keeps it in step with its controller. The constructor obtains the
 * controller first, since the side bar and the page stack are both built from its tab list, and
 * sets up the bindings once the widgets they touch exist. A click on a tab button only sets the
 * controller's tab index. The controller ends the old tab's work and then publishes the current
 * index, and the binding here switches the page and recolours the buttons. Full screen and the
 * loading overlay likewise follow controller values.
 */
#include "desktop/ui/HomeView.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPropertyAnimation>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "desktop/core/AppSession.h"
#include "desktop/texts/l10n.h"
#include "desktop/ui/AboutNimbrelDialog.h"
#include "desktop/ui/Bind.h"
#include "desktop/ui/Design.h"
#include "desktop/ui/DialogPage.h"
#include "desktop/ui/EmptyView.h"
#include "desktop/ui/HomeController.h"
#include "desktop/ui/SettingDialog.h"
#include "desktop/ui/TabStatus.h"
#include "platform/ui/ImageAssets.h"

namespace nimbrel {

namespace {

// A translucent dark layer with a white spinning mark; it takes every click.
class BusyOverlay : public QWidget {
  public:
    // The timer is only configured here; showing the widget starts it. A step of 30 degrees every
    // 50 ms makes one turn in 12 steps, or 600 ms.
    explicit BusyOverlay(QWidget* parent) : QWidget(parent) {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            angle_ = (angle_ + 30) % 360;
            update();
        });
    }

  protected:
    // The timer runs only while the overlay is visible, so a hidden one causes no repaints.
    void showEvent(QShowEvent*) override { timer_.start(); }
    void hideEvent(QHideEvent*) override { timer_.stop(); }
    // The empty body leaves the event accepted, so Qt does not pass the press on to the parent
    // widget.
    void mousePressEvent(QMouseEvent*) override {}
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), QColor(0, 0, 0, 0x80));
        painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
        const QRect mark(width() / 2 - 18, height() / 2 - 18, 36, 36);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise. The minus sign
        // therefore makes the mark turn clockwise: at angle_ 30 the arc starts at -480 and spans
        // 4320, three quarters of a circle.
        painter.drawArc(mark, -angle_ * 16, 270 * 16);
    }

  private:
    QTimer timer_;
    int angle_ = 0;
};

}  // namespace

HomeView::HomeView(QWidget* parent) : QWidget(parent) {
    setObjectName("HomeView");
    // The route's binding registers the controller when the frame is first built.
    controller_ = Controllers::put<HomeController>();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    buildSideBar();
    row->addWidget(sideBar_);
    buildPages();
    row->addWidget(pages_, 1);

    // The overlay is in no layout, because it has to cover the side bar and the pages together.
    // Its geometry is therefore set by hand on resize, on relayout and whenever loading changes.
    overlay_ = new BusyOverlay(this);
    overlay_->setObjectName("loadingOverlay");
    overlay_->hide();

    bindState();
    connect(&Design::instance(), &Design::changed, this, [this] { relayout(); });
    relayout();
}

// The white bar on the left: the account button with its menu, a button per tab, settings.
void HomeView::buildSideBar() {
    const S s = S::current();
    sideBar_ = new QWidget(this);
    sideBar_->setObjectName("sideBar");
    sideBar_->setAutoFillBackground(true);
    QPalette palette = sideBar_->palette();
    palette.setColor(QPalette::Window, Qt::white);
    sideBar_->setPalette(palette);
    auto* shadow = new QGraphicsDropShadowEffect(sideBar_);
    shadow->setBlurRadius(6);
    shadow->setOffset(1, 0);
    shadow->setColor(QColor(0, 0, 0, 40));
    sideBar_->setGraphicsEffect(shadow);
    auto* bar = new QVBoxLayout(sideBar_);
    bar->setContentsMargins(0, 12, 0, 12);

    // This creates account_, so it has to come before the button is added to the bar.
    buildAccountMenu();
    bar->addWidget(account_, 0, Qt::AlignHCenter);
    bar->addSpacing(16);

    for (const NimbrelHomeTab& tab : controller_->tabs) {
        auto* button = new QToolButton(sideBar_);
        button->setObjectName(QString("tab%1").arg(tab.index));
        button->setText(QString::fromStdString(tab.title));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        const int index = tab.index;
        // Only the tab bar's index is set here. The controller's watcher resets the tab being left
        // and enters the new one before it moves currentTabIndex, which is what switches the page.
        connect(button, &QToolButton::clicked, this,
                [this, index] { controller_->tabController.set(index); });
        // Buttons are stored in the order of controller_->tabs; redrawTabs pairs the two lists by
        // position, so the tab list must not be reordered or shortened afterwards.
        tabButtons_.push_back(button);
        bar->addWidget(button, 0, Qt::AlignHCenter);
    }
    // The stretch takes up the spare height and so keeps the settings button at the bottom of the
    // bar.
    bar->addStretch();
    settings_ = new QToolButton(sideBar_);
    settings_->setObjectName("settingsButton");
    settings_->setText(QString::fromStdString(s.home_setting()));
    settings_->setIcon(platform::ui::ImageAssets::icon("icon_setting_mid_"));
    settings_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    settings_->setAutoRaise(true);
    settings_->setStyleSheet("color: black;");
    connect(settings_, &QToolButton::clicked, this, [] { new SettingDialog; });
    bar->addWidget(settings_, 0, Qt::AlignHCenter);
}

// The account button's menu: who is signed in, about, sign out.
void HomeView::buildAccountMenu() {
    const S s = S::current();
    account_ = new QToolButton(sideBar_);
    account_->setObjectName("accountButton");
    account_->setIcon(platform::ui::ImageAssets::icon("icon_me_mid_"));
    account_->setAutoRaise(true);
    account_->setPopupMode(QToolButton::InstantPopup);
    menu_ = new QMenu(account_);
    menu_->setObjectName("accountMenu");
    // Without an alias in the sign-in reply the entry shows the account name.
    std::string alias = AppSession::signInBean ? AppSession::signInBean->alias : std::string();
    // The literal text "null" counts as no alias, just like an empty one. The label is chosen
    // once, when the menu is built.
    if (alias.empty() || alias == "null") {
        alias = AppSession::userName;
    }
    menu_->setStyleSheet("QMenu::item { padding: 14px 24px 14px 12px; }");  // 48 px entries
    QAction* accountEntry = menu_->addAction(platform::ui::ImageAssets::icon("icon_me_mid_"),
                                             QString::fromStdString(alias));
    accountEntry->setObjectName("menuAccount");
    menu_->addSeparator();
    QAction* about = menu_->addAction(platform::ui::ImageAssets::icon("icon_about_mid_"),
                                      QString::fromStdString(s.home_pop_about()));
    about->setObjectName("menuAbout");
    menu_->addSeparator();
    QAction* signout = menu_->addAction(platform::ui::ImageAssets::icon("icon_signout_mid_"),
                                        QString::fromStdString(s.home_pop_signout()));
    signout->setObjectName("menuSignout");
    account_->setMenu(menu_);
    connect(about, &QAction::triggered, this, [] { new AboutNimbrelDialog; });
    connect(signout, &QAction::triggered, this, [this] { logoutDialog(); });
}

// A page per tab, stacked: the tab's own page, or an empty one.
void HomeView::buildPages() {
    pages_ = new QStackedWidget(this);
    pages_->setObjectName("pages");
    // The binding passes a tab's index straight to setCurrentIndex, so the tabs must be listed in
    // index order starting from 0 for each page to land at its own position.
    for (const NimbrelHomeTab& tab : controller_->tabs) {
        const auto& factory = HomeTabs::pageFactory(tab.index);
        // A tab without a registered factory still gets a page, which keeps the later pages at
        // their positions in the stack.
        QWidget* page = factory ? factory(pages_) : new EmptyView(tab.title, pages_);
        page->setProperty("tabIndex", tab.index);
        pages_->addWidget(page);
    }
}

// The controller's state on screen: the tab shown, full screen, the loading overlay; Esc.
void HomeView::bindState() {
    bindValue(pages_, controller_->currentTabIndex, [this](int index) {
        // The old index has to be read before the switch, as it decides both whether to slide and
        // from which side.
        const int before = pages_->currentIndex();
        pages_->setCurrentIndex(index);
        redrawTabs();
        // There is no slide when the stack had no page, when the page stays the same or while the
        // frame is not visible.
        if (before < 0 || before == index || !isVisible()) {
            return;
        }
        // The pages are stacked vertically: the new one slides in from below or above.
        QWidget* page = pages_->currentWidget();
        auto* slide = new QPropertyAnimation(page, "pos", page);
        slide->setDuration(250);
        // Going from tab 0 to tab 2 starts the page one full height below and moves it up; going
        // from 2 to 0 starts it one height above. The animation belongs to the page and deletes
        // itself when it stops.
        slide->setStartValue(QPoint(0, index > before ? pages_->height() : -pages_->height()));
        slide->setEndValue(QPoint(0, 0));
        slide->setEasingCurve(QEasingCurve::OutCubic);
        slide->start(QAbstractAnimation::DeleteWhenStopped);
    });
    bindValue(sideBar_, controller_->fullScreen,
              [this](bool full) { sideBar_->setVisible(!full); });
    // Esc leaves full screen, wherever the keyboard is in the window; it never enters it.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        // fullscreen() is a toggle, so without this test Esc in a normal window would maximize it.
        if (controller_->fullScreen.get()) {
            controller_->fullscreen();
        }
    });
    bindValue(overlay_, controller_->loading, [this](bool busy) {
        // The size is refreshed before the overlay is shown, and raising it puts it above its
        // sibling widgets.
        overlay_->setGeometry(rect());
        overlay_->setVisible(busy);
        overlay_->raise();
    });
}

void HomeView::logoutDialog() {
    const S s = S::current();
    // The callback captures the controller and not the view, so confirming does not touch this
    // widget, but the controller must still exist at that moment.
    auto* home = controller_;
    ConfirmDialog::show(s.signout_confirm_msg(), s.common_confirm(), s.common_cancel(),
                        [home] { home->logout(); });
}

void HomeView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    overlay_->setGeometry(rect());
}

// Repaints every button from the controller's current index, so the button just left returns to
// its normal icon and grey in the same pass. HexArgb keeps the colour's alpha in the style sheet.
void HomeView::redrawTabs() {
    const int current = controller_->currentTabIndex.get();
    for (size_t i = 0; i < tabButtons_.size(); ++i) {
        const NimbrelHomeTab& tab = controller_->tabs[i];
        const bool selected = tab.index == current;
        QToolButton* button = tabButtons_[i];
        button->setIcon(
            platform::ui::ImageAssets::icon(selected ? tab.selectedIcon : tab.normalIcon));
        button->setStyleSheet(QString("QToolButton { color: %1; border: none; }")
                                  .arg(selected ? theme::kGreen.name(QColor::HexArgb)
                                                : theme::kTabGrey.name(QColor::HexArgb)));
        button->setProperty("selected", selected);
    }
}

// Applies all sizes that depend on Design, once at construction and again on each change it
// signals. The account icon uses one value for both sides and stays square, while the other icons
// take width and height separately.
void HomeView::relayout() {
    sideBar_->setFixedWidth(Design::w(75));
    const int icon = Design::r(36);
    account_->setIconSize(QSize(icon, icon));
    for (QToolButton* button : tabButtons_) {
        button->setIconSize(QSize(Design::w(24), Design::h(24)));
        button->setFont(Design::font(8));
    }
    settings_->setIconSize(QSize(Design::w(24), Design::h(24)));
    settings_->setFont(Design::font(8));
    overlay_->setGeometry(rect());
}

}  // namespace nimbrel
