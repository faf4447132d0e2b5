/*
 * Draws the side bar and turns clicks on it into callbacks. A tab click moves the highlight and
 * passes the tab's tag to the item action, while the local-files and avatar buttons open pop-overs
 * that are built on first use and then kept. A snapshot notification starts a delayed shake of the
 * local-files button, which is painted through the button's own rotation. Delayed blocks reach the
 * side bar through a weak pointer to a shared cell, so they do nothing once it has been destroyed.
 */
#include "macos/app/SideTabView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <chrono>

#include "macos/app/AboutMeVC.h"
#include "macos/kit/ColorHex.h"
#include "macos/kit/UserProfileManager.h"
#include "macos/support/CameraUtils.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/ImageAssets.h"

TabbarBtn::TabbarBtn(QWidget* parent) : QPushButton(parent) {
    setFlat(true);
    setMouseTracking(true);
    // Set directly because setFontColor ignores a button without a title, and none has been given
    // yet.
    fontColor_ = colorWithRGB(0x95A5AD);
}

void TabbarBtn::showImage(const QString& name) {
    shownImage_ = name;
    update();
}

// Copies the image name as it is at this moment, so both names must be set before the call;
// changing a name later shows only at the next state change.
void TabbarBtn::setSelected(bool selected) {
    selected_ = selected;
    showImage(selected ? downImageName_ : normalImageName_);
    setFontColor(selected ? mainColor() : colorWithRGB(0x95A5AD));
}

void TabbarBtn::setFontColor(const QColor& color) {
    if (text().isEmpty()) {
        return;
    }
    fontColor_ = color;
    update();
}

void TabbarBtn::setRotation(double radians) {
    rotation_ = radians;
    update();
}

void TabbarBtn::mousePressEvent(QMouseEvent* event) {
    showImage(downImageName_);
    QPushButton::mousePressEvent(event);
}

// The normal image returns before the base class emits clicked; a tab's click handler then selects
// it and puts the down image back.
void TabbarBtn::mouseReleaseEvent(QMouseEvent* event) {
    if (!selected_) {
        showImage(normalImageName_);
    }
    QPushButton::mouseReleaseEvent(event);
}

void TabbarBtn::leaveEvent(QEvent* event) {
    if (!selected_) {
        showImage(normalImageName_);
    }
    QPushButton::leaveEvent(event);
}

// Paints the whole button itself, without the base class. For a 72 by 56 tab whose font is 16
// high, the image side is min(24, 72, 40) = 24, placed at x 24 and y 8. QRect::bottom() is then
// 31, so the title starts at y 33 and ends within the button.
void TabbarBtn::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (rotation_ != 0) {
        // Turn about the middle, so the button shakes in place.
        p.translate(width() / 2.0, height() / 2.0);
        // QPainter takes degrees: the shake angle of about 0.1222 radians becomes 7.
        p.rotate(rotation_ * 180.0 / M_PI);
        p.translate(-width() / 2.0, -height() / 2.0);
    }
    const QString title = text();
    const int titleHeight = title.isEmpty() ? 0 : fontMetrics().height();
    const QPixmap image = shownImage_.isEmpty()
                              ? QPixmap()
                              : platform::ui::ImageAssets::pixmap(shownImage_.toStdString());
    const int side = std::min(24, std::min(width(), height() - titleHeight));
    const QRect imageRect((width() - side) / 2, (height() - titleHeight - side) / 2, side, side);
    if (!image.isNull()) {
        p.drawPixmap(imageRect, image);
    }
    if (!title.isEmpty()) {
        p.setPen(fontColor_);
        p.drawText(QRect(0, imageRect.bottom() + 2, width(), titleHeight), Qt::AlignCenter, title);
    }
}

SideTabView::SideTabView(const QRect& frame, QWidget* parent) : QWidget(parent) {
    setGeometry(frame);
    loadNib();
}

SideTabView::~SideTabView() {
    // Unregistering comes first so that no further snapshot schedules a shake; clearing the shared
    // cell then disarms blocks already waiting. The pop-overs are parentless windows, which Qt
    // would not delete along with this widget.
    platform::NotificationCenter::defaultCenter().removeObserver(snapObserver_);
    *alive_ = nullptr;
    delete popOver_;
    delete localPopOver_;
}

void SideTabView::loadNib() {
    // What the side bar's nib holds: the column with its buttons.
    view_ = new QWidget(this);
    view_->setGeometry(rect());
    auto make = [this](const char* titleKey) {
        auto* b = new TabbarBtn(view_);
        if (titleKey) {
            b->setText(QString::fromStdString(CameraLocalizedString(titleKey)));
        }
        return b;
    };
    cameraBtn_ = make("home_tab_cameras");
    quadScrBtn_ = make("home_tab_quad");
    alertBtn_ = make("home_tab_alerts");
    localBtn_ = make(nullptr);
    avatarBtn_ = new QPushButton(view_);
    avatarBtn_->setFlat(true);
    avatarBtn_->setIcon(platform::ui::ImageAssets::icon("icon_me_mid_"));
    avatarBtn_->setIconSize(QSize(32, 32));
    for (TabbarBtn* tab : {cameraBtn_, quadScrBtn_, alertBtn_}) {
        connect(tab, &QPushButton::clicked, this, [this, tab] { itembtnClicked(tab); });
    }
    connect(localBtn_, &QPushButton::clicked, this, [this] { localFileAction(localBtn_); });
    connect(avatarBtn_, &QPushButton::clicked, this, [this] { avtorClick(avatarBtn_); });

    cameraBtn_->setNormalImageName(QStringLiteral("icon_device_mid_"));
    cameraBtn_->setDownImageName(QStringLiteral("icon_device_color_"));
    quadScrBtn_->setNormalImageName(QStringLiteral("icon_quad-screen_mid_"));
    quadScrBtn_->setDownImageName(QStringLiteral("icon_quad-screen_color_"));
    alertBtn_->setNormalImageName(QStringLiteral("icon_inbox_mid_"));
    alertBtn_->setDownImageName(QStringLiteral("icon_inbox_color_"));
    localBtn_->setNormalImageName(QStringLiteral("icon_file_mid_"));
    localBtn_->setDownImageName(QStringLiteral("icon_file_mid_"));
    // Selection comes after the image names, since setSelected copies them. This only sets the
    // starting highlight and runs no item action; the owner calls selectItmeWithIndex to load the
    // first tab.
    for (TabbarBtn* b : {quadScrBtn_, alertBtn_, localBtn_}) {
        b->setSelected(false);
    }
    cameraBtn_->setSelected(true);
    lastSelected_ = cameraBtn_;
    // itembtnClicked reports these tags, which start at 1, while selectItmeWithIndex counts from
    // 0: index 0 reports tag 1.
    cameraBtn_->setProperty("tag", 1);
    quadScrBtn_->setProperty("tag", 2);
    alertBtn_->setProperty("tag", 3);
    quadScrBtn_->setVisible(true);
    alertBtn_->setVisible(true);

    // The observer and its delayed block hold only this weak pointer. A bare this could dangle if
    // the side bar were destroyed during the 700 ms wait.
    std::weak_ptr<SideTabView*> alive = alive_;
    snapObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        kShowSnapAnimationNotificationName, [alive](const platform::Notification&) {
            platform::dispatch::after(std::chrono::milliseconds(700),
                                      platform::dispatch::mainQueue(), [alive] {
                                          auto self = alive.lock();
                                          if (self && *self) {
                                              (*self)->beginShakeAnimation();
                                          }
                                      });
        });
    layoutChildren();
}

void SideTabView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

// Tabs stack from the top at y 10, 76 and 142, each 56 high with a gap of 10. The two lower
// buttons hang from the bottom edge: at 72 by 540 they sit at x 16, with y 430 for local files and
// 480 for the avatar.
void SideTabView::layoutChildren() {
    if (!view_) {
        return;
    }
    view_->setGeometry(rect());
    const int w = width();
    int y = 10;
    for (TabbarBtn* tab : {cameraBtn_, quadScrBtn_, alertBtn_}) {
        tab->setGeometry(0, y, w, 56);
        y += 66;
    }
    const int h = height();
    localBtn_->setGeometry(w / 2 - 20, h - 110, 40, 40);
    avatarBtn_->setGeometry(w / 2 - 20, h - 60, 40, 40);
}

void SideTabView::selectItmeWithIndex(std::int64_t index) {
    switch (index) {
        case 0:
            itembtnClicked(cameraBtn_);
            break;
        case 1:
            itembtnClicked(quadScrBtn_);
            break;
        case 2:
            itembtnClicked(alertBtn_);
            break;
        default:
            break;
    }
}

// The old tab is cleared before the new one is set, so clicking the tab already selected leaves it
// selected. The item action still runs again in that case, after the highlight has moved.
void SideTabView::itembtnClicked(TabbarBtn* sender) {
    if (lastSelected_) {
        lastSelected_->setSelected(false);
    }
    sender->setSelected(true);
    lastSelected_ = sender;
    if (itemAction_) {
        itemAction_(sender->property("tag").toLongLong());
    }
}

namespace {
// The content becomes a child of the pop-over, so deleting the pop-over deletes it too. The window
// takes the size the content has at this moment. Qt::Popup makes it close on a click outside.
QWidget* makePopOver(QWidget* content) {
    auto* popover = new QWidget(nullptr, Qt::Popup);
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);
    content->setParent(popover);
    layout->addWidget(content);
    popover->resize(content->size());
    return popover;
}
}  // namespace

// The callback is looked up at the time of the tap, so setAvator may be called before or after the
// pop-over is built. Without a callback the tap does nothing and the pop-over stays open.
QWidget* SideTabView::popOver() {
    if (!popOver_) {
        aboutMe_ = new AboutMeVC();
        popOver_ = makePopOver(aboutMe_);
        aboutMe_->setTap([this] {
            if (!avator_) {
                return;
            }
            popOver_->hide();
            avator_();
        });
    }
    return popOver_;
}

// Either choice hides the pop-over first, even with no callback set. The numbers 11 and 22 are the
// kinds that localFolderOfKind understands, so both places must change together.
QWidget* SideTabView::localPopOver() {
    if (!localPopOver_) {
        localFileType_ = new localFileTypeVC();
        localPopOver_ = makePopOver(localFileType_);
        localFileType_->setPicture([this] {
            localPopOver_->hide();
            if (localFile_) {
                localFile_(11);
            }
        });
        localFileType_->setMovies([this] {
            localPopOver_->hide();
            if (localFile_) {
                localFile_(22);
            }
        });
    }
    return localPopOver_;
}

void SideTabView::showPopOver(QWidget* popover, QWidget* sender) {
    // Beside the button, on its right.
    const QPoint anchor = sender->mapToGlobal(QPoint(sender->width(), sender->height() / 2));
    popover->move(anchor.x() + 4, anchor.y() - popover->height() / 2);
    popover->show();
}

void SideTabView::avtorClick(QWidget* sender) {
    showPopOver(popOver(), sender);
}

void SideTabView::localFileAction(QWidget* sender) {
    showPopOver(localPopOver(), sender);
}

void SideTabView::animationAction() {
    std::weak_ptr<SideTabView*> alive = alive_;
    platform::dispatch::after(std::chrono::milliseconds(700), platform::dispatch::mainQueue(),
                              [alive] {
                                  auto self = alive.lock();
                                  if (self && *self) {
                                      (*self)->beginShakeAnimation();
                                  }
                              });
}

void SideTabView::beginShakeAnimation() {
    // A shake still running is replaced, so two animations never turn the button at once. The
    // QPointer is null when the last one has already been deleted.
    if (shake_) {
        shake_->stop();
        delete shake_;
    }
    auto* animation = new QVariantAnimation(this);
    // Three loops of 100 ms make a 300 ms shake. Each loop swings from +7 degrees through upright
    // at 25 ms to -7 at 50 ms and back. It ends at +7, not upright, which is why the finished
    // handler must reset the rotation.
    animation->setDuration(100);
    animation->setLoopCount(3);
    animation->setKeyValueAt(0.0, kShakeAngle);
    animation->setKeyValueAt(0.25, 0.0);
    animation->setKeyValueAt(0.5, -kShakeAngle);
    animation->setKeyValueAt(0.75, 0.0);
    animation->setKeyValueAt(1.0, kShakeAngle);
    connect(animation, &QVariantAnimation::valueChanged, localBtn_,
            [this](const QVariant& value) { localBtn_->setRotation(value.toDouble()); });
    // The animation is removed when it ends, and the button is back where it started.
    connect(animation, &QVariantAnimation::finished, localBtn_, [this, animation] {
        localBtn_->setRotation(0);
        // Deferred because the animation is still emitting its own signal here.
        animation->deleteLater();
    });
    shake_ = animation;
    animation->start();
}

// Installs one item action that picks a callback by tag, replacing whatever setItemAction set
// before. A button without the tag property reports 0, which matches no tab, and an empty callback
// is skipped.
void SideTabView::setTabActions(std::function<void()> cameras, std::function<void()> quad,
                                std::function<void()> alerts) {
    setItemAction([cameras = std::move(cameras), quad = std::move(quad),
                   alerts = std::move(alerts)](std::int64_t tag) {
        const std::function<void()>* action = tag == 1   ? &cameras
                                              : tag == 2 ? &quad
                                              : tag == 3 ? &alerts
                                                         : nullptr;
        if (action && *action) {
            (*action)();
        }
    });
}

std::optional<std::string> localFolderOfKind(std::int64_t kind) {
    // Other kinds are turned away before the profile manager is asked for anything.
    if (kind != 11 && kind != 22) {
        return std::nullopt;
    }
    auto profile = UserProfileManager::shareInstance();
    if (!profile) {
        return std::nullopt;
    }
    return kind == 11 ? profile->personalPicturePath() : profile->personalMoviePath();
}
