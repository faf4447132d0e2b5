/*
 * Draws the account pop-over from child widgets placed by hand, and the local-files pop-over with
 * a box layout. The account children are made once; after that each resize recomputes their
 * geometry and each show reads the user name again. Clicks go from a button through a public
 * method to the stored callback, and nothing happens while that callback is unset.
 */
#include "macos/app/AboutMeVC.h"

#include <QVBoxLayout>
#include "macos/support/DLog.h"

#include "macos/kit/ColorHex.h"
#include "macos/session/Login.h"
#include "macos/support/CameraUtils.h"
#include "platform/ui/ImageAssets.h"

namespace {

QWidget* filled(QWidget* parent, std::uint32_t rgb) {
    auto* v = new QWidget(parent);
    // A plain child widget does not paint its own background by default; with this set it fills
    // itself with the palette's Window colour.
    v->setAutoFillBackground(true);
    QPalette pal = v->palette();
    pal.setColor(QPalette::Window, colorWithRGB(rgb));
    v->setPalette(pal);
    return v;
}

QLabel* icon(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    // The pixmap is stretched to the label, so the geometry set in layoutChildren() decides the
    // icon's size.
    label->setScaledContents(true);
    label->setPixmap(platform::ui::ImageAssets::pixmap(name));
    return label;
}

QLabel* rowLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    QFont f = label->font();
    f.setPixelSize(11);
    f.setBold(true);
    label->setFont(f);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setStyleSheet(QStringLiteral("background: transparent; color: #263238;"));
    return label;
}

}  // namespace

AboutMeVC::AboutMeVC(QWidget* parent) : QWidget(parent) {
    // Comes before initUI(), whose layoutChildren() call reads the size. Qt holds back the resize
    // event of a hidden widget until it is shown, so resizeEvent() does not meet children that are
    // still null.
    resize(200, 100);
    initUI();
}

void AboutMeVC::initUI() {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colorWithRGB(0xCFD8DC));
    setPalette(pal);
    separator_ = filled(this, 0xCFD8DC);
    accountRow_ = filled(this, 0xFFFFFF);
    meIcon_ = icon(accountRow_, "icon_me_mid_");
    AccountLabel_ = rowLabel(accountRow_);
    signOutRow_ = filled(this, 0xFFFFFF);
    signOutIcon_ = icon(signOutRow_, "icon_sign-out_");
    signOutLabel_ = rowLabel(signOutRow_);
    signOutLabel_->setText(QString::fromStdString(CameraLocalizedString("home_pop_signout")));
    arrowIcon_ = icon(signOutRow_, "icon_direction_right_light_");
    // A click anywhere in the row chooses sign-out.
    logOutBtn_ = new QPushButton(signOutRow_);
    logOutBtn_->setFlat(true);
    logOutBtn_->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    connect(logOutBtn_, &QPushButton::clicked, this, [this] { click(); });
    layoutChildren();
}

void AboutMeVC::loadData() {
    const auto name = Login::curUsername();
    // Without a session name the label is cleared, so the previous user's name does not stay
    // behind.
    AccountLabel_->setText(name ? QString::fromStdString(*name) : QString());
}

void AboutMeVC::click() {
    DLog("click");
    if (tap_) {
        tap_();
    }
}

void AboutMeVC::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    loadData();
}

void AboutMeVC::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

void AboutMeVC::layoutChildren() {
    const int w = width(), h = height();
    // At 200 by 100, mid is 50: the account row takes y 0 to 49, the separator y 50, and the
    // sign-out row starts at 51 with a height of 49.
    const int mid = h / 2;
    separator_->setGeometry(0, mid, w, 1);
    accountRow_->setGeometry(0, 0, w, mid);
    signOutRow_->setGeometry(0, mid + 1, w, h - mid - 1);
    for (QWidget* row : {accountRow_, signOutRow_}) {
        const int rh = row->height();
        (row == accountRow_ ? meIcon_ : signOutIcon_)->setGeometry(12, rh / 2 - 12, 24, 24);
    }
    const int rh = accountRow_->height();
    // The text starts at 41, after the icon's 12 px margin, 24 px width and a 5 px gap. In a 50 px
    // row its top is 25 + 3 - 10 = 18, which centres it 3 px below the middle. The width is held
    // at zero or more for a very narrow pop-over.
    AccountLabel_->setGeometry(12 + 24 + 5, rh / 2 + 3 - 10, std::max(0, w - 41 - 5), 20);
    const int sh = signOutRow_->height();
    signOutLabel_->setGeometry(41, sh / 2 + 3 - 10, 80, 20);
    arrowIcon_->setGeometry(w - 8 - 24, sh / 2 - 12, 24, 24);
    // rect() is in the row's own coordinates, as a child of the row needs. The button lies above
    // the icons and the label, so a click on them reaches it too.
    logOutBtn_->setGeometry(signOutRow_->rect());
    logOutBtn_->raise();
}

localFileTypeVC::localFileTypeVC(QWidget* parent) : QWidget(parent) {
    // The two buttons the pop-over offers, one per folder.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    pictureBtn_ =
        new QPushButton(QString::fromStdString(CameraLocalizedString("home_local_pictures")), this);
    moviesBtn_ =
        new QPushButton(QString::fromStdString(CameraLocalizedString("home_local_movies")), this);
    layout->addWidget(pictureBtn_);
    layout->addWidget(moviesBtn_);
    connect(pictureBtn_, &QPushButton::clicked, this, [this] { PictureAction(); });
    connect(moviesBtn_, &QPushButton::clicked, this, [this] { MoviresAction(); });
    // Inside the 8 px margins this leaves 144 by 74 for the two buttons and the spacing between
    // them.
    resize(160, 90);
}

void localFileTypeVC::PictureAction() {
    if (picture_) {
        picture_();
    }
}

void localFileTypeVC::MoviresAction() {
    if (movies_) {
        movies_();
    }
}
