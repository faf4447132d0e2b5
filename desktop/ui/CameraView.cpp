/*
 * Builds the camera tab: a scrolled list of camera rows on the left and, on the right, the live
 * pane or a page that stands in for it. The widgets keep little state of their own: clicks call
 * the camera controller, and bindings on its values redraw or rearrange the widgets. In the live
 * pane those bindings end in one method that works out every overlay again from the controller, so
 * the order in which values change doesn't matter. Sizes come from Design, and a change there lays
 * out the tab and the live pane again. Each widget has to exist before the bindings that touch it
 * are made, which is why the constructors build first and bind afterwards.
 */
#include "desktop/ui/CameraView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "desktop/core/AppSession.h"
#include "desktop/core/Log.h"
#include "desktop/core/device_utils.h"
#include "desktop/texts/l10n.h"
#include "desktop/ui/Artwork.h"
#include "desktop/ui/Bind.h"
#include "desktop/ui/CameraController.h"
#include "desktop/ui/CameraItem.h"
#include "desktop/ui/Design.h"
#include "desktop/ui/DialogPage.h"
#include "desktop/ui/EmptyView.h"
#include "desktop/ui/HomeController.h"
#include "desktop/ui/LazyRows.h"
#include "desktop/ui/LiveWidgets.h"
#include "desktop/ui/NmbToast.h"
#include "desktop/ui/PlayingMark.h"
#include "desktop/ui/PreviewImages.h"
#include "platform/ui/AnimationView.h"

namespace nimbrel {

namespace {

const QColor kDarkGrey(0x2B, 0x2B, 0x2B);

// A plain QWidget doesn't paint its palette colour unless auto-fill is on, so both settings are
// needed. The palette is copied and put back with one role changed, which leaves its other colours
// as they were.
void fillBackground(QWidget* widget, const QColor& colour) {
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
}

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

// ---- row ----

CameraItem::CameraItem(CameraController* controller, std::shared_ptr<DeviceInfo> info,
                       QWidget* parent)
    : QFrame(parent), controller_(controller), info_(std::move(info)) {
    deviceId_ = info_->deviceId.value_or("");
    setObjectName(text("cameraRow-" + deviceId_));
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Design::w(8), Design::h(6), Design::w(8), Design::h(6));
    preview_ = new QWidget(this);
    preview_->setObjectName("cameraPreview");
    preview_->setFixedSize(Design::w(204), Design::h(88));
    // The preview only reserves space in the layout; the row paints the picture into its geometry
    // itself. Letting mouse events through makes a click on the picture reach the row's own
    // release handler.
    preview_->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(preview_);
    name_ = new QLabel(this);
    // The column's margin already moves the label in by 8 units, so only the remaining 4 are added
    // to start the name 12 units from the row's edge.
    name_->setContentsMargins(Design::w(12) - Design::w(8), 0, 0, 0);
    column->addWidget(name_);
    // The white card is 116 units high, with 6 units of gap above and below it. The preview takes
    // 88 of the 116, and the name and the layout's spacing share the other 28.
    setFixedHeight(Design::h(116) + Design::h(12));
    if (info_->info && info_->info->base) {
        // The row can be painted before its picture has arrived, so the callback keeps the image
        // and asks for a repaint.
        PreviewImages::load(info_->info->base->shownSnapshotUrl.get(), this, [this](QImage image) {
            picture_ = std::move(image);
            update();
        });
    }
    playing_ = new PlayingMark(this);
    playing_->hide();
    // The animation widget is made only for a device that has a charging picture at this moment.
    // Its name is kept as a property so that painting can recognise which icon of the strip the
    // widget stands for.
    if (auto charging = camera_item::getChargingAnimIcon(*info_)) {
        charging_ = new platform::ui::AnimationView(this);
        charging_->setObjectName("chargingAnimation");
        charging_->setAttribute(Qt::WA_TransparentForMouseEvents);
        charging_->setProperty("animationName", QString::fromStdString(*charging));
        charging_->setLoop(true);
        if (charging_->loadNamed(*charging)) {
            charging_->play();
        } else {
            debugLog("camera list: no animation " + *charging);
        }
    }
    // The set of unanswered cameras is read again while painting, so a repaint is enough to bring
    // the badge up to date.
    bindValue(this, controller_->unanswered, [this](const auto&) { update(); });
    // The name label gets its text and font nowhere else, so an alias that changes later shows
    // once the selection changes or the row is made again.
    bindValue(this, controller_->selectedId, [this](const std::string&) {
        playing_->setVisible(selectedLook());
        name_->setFont(Design::font(12, QFont::Bold));
        name_->setText(nameText());
        name_->setStyleSheet(selectedLook() ? "color: #00AA4F;" : "color: black;");
        update();
    });
    // The map reports changes of every device by id, so the row filters for its own before it
    // repaints.
    const int watch = device_utils::cameraConnectStateMap().watch(
        [this](const std::string& id, const std::optional<int64_t>&) {
            if (id == deviceId_) {
                update();
            }
        });
    // The watcher holds a raw pointer to this row, so it has to be removed when the row goes, or a
    // later report would call into a deleted widget. The lambda captures just the number of the
    // watch and so touches no member of a row that is already being destroyed.
    connect(this, &QObject::destroyed,
            [watch] { device_utils::cameraConnectStateMap().unwatch(watch); });
}

bool CameraItem::selectedLook() const {
    return controller_->selectedId.get() == deviceId_;
}

// The alias wins when it is present and not empty; otherwise the device id stands in, so a camera
// without a connection record still has a name.
QString CameraItem::nameText() const {
    const ConDevices* con = AppSession::findConDevice(deviceId_);
    if (con && con->aliasName && !con->aliasName->empty()) {
        return text(*con->aliasName);
    }
    return text(deviceId_);
}

QString CameraItem::stateText() const {
    return text(state().text);
}

// Gathers the four inputs of getState() afresh on each call, so the badge can't lag behind them
// once a repaint is requested. The connection record may be null here, which getState() allows
// for.
camera_item::State CameraItem::state() const {
    return camera_item::getState(AppSession::findConDevice(deviceId_), *info_,
                                 device_utils::cameraConnectStateMap().get(deviceId_),
                                 controller_->unanswered.get().count(deviceId_) != 0);
}

void CameraItem::mouseReleaseEvent(QMouseEvent* event) {
    // The selection happens on release and only inside the row, so a press can be cancelled by
    // dragging away before letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        controller_->selectTap(deviceId_);
    }
}

void CameraItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(
        rect().adjusted(Design::w(8), Design::h(6), -Design::w(8), -Design::h(6)), 2, 2);
    const QRect area = preview_->geometry();
    drawPreview(painter, area, picture_);
    // The half-black veil goes over the picture before the badge and the status strip are drawn,
    // so those two keep their full brightness on the selected row.
    if (selectedLook()) {
        painter.fillRect(area, QColor(0, 0, 0, 0x80));
    }
    playing_->centreIn(area);
    const auto state = this->state();
    // The badge grows to the left when its text needs more than its 44 units.
    const QFont badgeFont = Design::font(7, QFont::Bold);
    const QString badgeText = text(state.text);
    // With one unit equal to one pixel, a text 30 pixels wide keeps the minimum of 44, and one of
    // 50 pixels makes the badge 58 wide. The right edge is the fixed one, so the left edge moves.
    const int badgeWidth = std::max(
        Design::w(44), QFontMetrics(badgeFont).horizontalAdvance(badgeText) + Design::w(8));
    const QRect badge(area.right() - Design::w(8) - badgeWidth,
                      area.bottom() - Design::h(8) - Design::h(16), badgeWidth, Design::h(16));
    painter.setBrush(state.colour);
    painter.drawRoundedRect(badge, 2, 2);
    painter.setPen(Qt::white);
    painter.setFont(badgeFont);
    painter.drawText(badge, Qt::AlignCenter, badgeText);
    // The status strip: signal, battery or charging, food shortage.
    std::vector<std::string> icons;
    // The order of these tests is the order on screen from left to right. Charging and battery
    // can't both give a name, so the strip holds at most three icons.
    if (auto signal = camera_item::getSignalIcon(*info_))
        icons.push_back(*signal);
    if (auto charging = camera_item::getChargingAnimIcon(*info_))
        icons.push_back(*charging);
    if (auto battery = camera_item::getBatteryIcon(*info_))
        icons.push_back(*battery);
    if (info_->isFoodShortage())
        icons.push_back("images/ostrevanlive/ic_shortage_yellow.png");
    if (!icons.empty()) {
        const int side = Design::h(16);
        // The extra 4 pixels are 2 of padding at each end. With a side of 16 and three icons the
        // strip is 52 wide and the icons start 2, 18 and 34 pixels from its left edge.
        const QRect strip(area.left() + Design::w(8), area.bottom() - Design::h(8) - side,
                          side * static_cast<int>(icons.size()) + 4, side);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 0x80));
        painter.drawRoundedRect(strip, 2, 2);
        int x = strip.left() + 2;
        for (const std::string& name : icons) {
            const QRect place(x, strip.top(), side, side);
            // The name matches when the constructor made a widget for this same animation; the
            // widget is then moved into the slot instead of drawing a still image.
            if (charging_ &&
                charging_->property("animationName").toString().toStdString() == name) {
                charging_->setGeometry(place);  // the animation plays in its own widget
            } else if (QImage icon = artwork::image(name); !icon.isNull()) {
                painter.drawImage(place, icon);
            }
            // The step is taken even when nothing was drawn, because the width of the strip was
            // worked out from the number of names.
            x += side;
        }
    }
}

// ---- pan-tilt pad ----

PtzControlView::PtzControlView(CameraController* controller, QWidget* parent) : QWidget(parent) {
    setObjectName("ptzPad");
    struct Arrow {
        const char* name;
        const char* icon;
        int64_t cmd;
    };
    // The order left, up, right, down has to match the positions in relayout(), which pairs
    // buttons and places by index.
    const Arrow arrows[] = {
        {"ptzLeft", "images/ostrevanlive/ic_direction_left_light.png", CameraController::kPtzLeft},
        {"ptzUp", "images/ostrevanlive/ic_direction_up_light.png", CameraController::kPtzUp},
        {"ptzRight", "images/ostrevanlive/ic_direction_right_light.png",
         CameraController::kPtzRight},
        {"ptzDown", "images/ostrevanlive/ic_direction_down_light.png", CameraController::kPtzDown},
    };
    for (const Arrow& arrow : arrows) {
        auto* button = new IconButton(arrow.icon, this);
        button->setObjectName(arrow.name);
        button->setStyleSheet(
            "QToolButton { background: white; border-radius: 14px; border: none; }");
        // The command is copied for the lambda because the array is local and is gone by the time
        // a button is pressed.
        const int64_t cmd = arrow.cmd;
        // Held: the camera moves; released or slid off before release: it stops.
        connect(button, &QToolButton::pressed, this,
                [controller, cmd] { controller->ptzControl(cmd); });
        connect(button, &QToolButton::released, this,
                [controller] { controller->ptzControl(CameraController::kPtzStop); });
        buttons_.push_back(button);
    }
    relayout();
}

// Called by the constructor and again by the live pane's own layout, since the sizes depend on the
// current scale. In the 120-unit square a 28-unit button is centred at (120 - 28) / 2 = 46, and
// the far ones start at 120 - 8 - 28 = 84, which leaves 8 units to the edge.
void PtzControlView::relayout() {
    setFixedSize(Design::w(120), Design::h(120));
    const int b = Design::w(28);
    const QPoint places[] = {{Design::w(8), Design::h(46)},
                             {Design::w(46), Design::h(8)},
                             {Design::w(120 - 8 - 28), Design::h(46)},
                             {Design::w(46), Design::h(120 - 8 - 28)}};
    for (size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setGeometry(QRect(places[i], QSize(b, b)));
        buttons_[i]->setIconSize(QSize(Design::w(24), Design::h(24)));
    }
}

void PtzControlView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 0x66));
    painter.drawEllipse(rect());
}

// ---- live pane ----

DeviceLiveView::DeviceLiveView(CameraController* controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName("deviceLiveView");
    // The home controller may be absent. The full-screen buttons then do nothing and no
    // full-screen binding is made, while the rest of the pane works as usual.
    HomeController* home = Controllers::find<HomeController>();
    // From the top down; the children stack in the order they are made.
    buildTitleBar();
    buildVideoArea(home);
    buildBottomBar(home);
    // Binding comes last because the callbacks lead to updateOverlays(), which touches widgets
    // from both the picture area and the bottom bar.
    bindToControllers(home);
    connect(&Design::instance(), &Design::changed, this, [this] { relayout(); });
}

// The dark strip above the picture with the selected camera's id.
void DeviceLiveView::buildTitleBar() {
    topBar_ = new QWidget(this);
    fillBackground(topBar_, kDarkGrey);
    title_ = new QLabel(topBar_);
    title_->setObjectName("liveTitle");
    title_->setStyleSheet("color: white;");
}

// The picture and what lies over it: the busy mark, the no-answer note, the pan-tilt pad, the
// recording clock, the way out of full screen and the countdown tips.
void DeviceLiveView::buildVideoArea(HomeController* home) {
    videoArea_ = new QWidget(this);
    videoArea_->setObjectName("videoArea");
    fillBackground(videoArea_, QColor(0x42, 0x42, 0x42));
    videoArea_->setAttribute(Qt::WA_Hover);
    // The area is a plain widget, so its double-clicks and hover changes are picked up in
    // eventFilter() rather than in a subclass.
    videoArea_->installEventFilter(this);
    video_ = new TextureView(videoArea_);
    busy_ = new BusyMark(videoArea_);
    buildNoAnswerNote();
    pad_ = new PtzControlView(controller_, videoArea_);
    buildRecordIndicator();
    // This button lies over the picture because the bottom bar, with the usual full-screen button,
    // is hidden in full screen.
    exitFull_ = new IconButton("images/ostrevanlive/ic_small_screen_white.png", videoArea_);
    exitFull_->setObjectName("exitFullScreen");
    connect(exitFull_, &QToolButton::clicked, this, [home] {
        if (home)
            home->fullscreen();
    });
    tips_ = new CountdownTips(
        controller_->viewing.countdown, controller_->noteShown,
        [this] { controller_->continuePlay(); }, videoArea_);
}

// "No answer" with its try-again button, hidden until the camera fails to answer.
void DeviceLiveView::buildNoAnswerNote() {
    noAnswer_ = new QWidget(videoArea_);
    noAnswer_->setObjectName("noAnswer");
    auto* column = new QVBoxLayout(noAnswer_);
    column->setContentsMargins(0, 0, 0, 0);
    noAnswerNote_ = new QLabel(text(S::current().play_no_answer()), noAnswer_);
    noAnswerNote_->setObjectName("noAnswerNote");
    noAnswerNote_->setAlignment(Qt::AlignCenter);
    // Word wrap lets the note's height follow from its width, which updateOverlays() relies on
    // when it fixes the width and then adjusts the size.
    noAnswerNote_->setWordWrap(true);
    noAnswerNote_->setStyleSheet("color: white;");
    auto* retry = makeRaisedButton(text(S::current().play_try_again()), noAnswer_, theme::kGreen);
    retry->setObjectName("tryAgainButton");
    connect(retry, &QPushButton::clicked, this, [this] { controller_->tryAgain(); });
    column->addWidget(noAnswerNote_);
    column->addWidget(retry, 0, Qt::AlignHCenter);
    noAnswer_->hide();
}

// The red dot and the running clock of a recording.
void DeviceLiveView::buildRecordIndicator() {
    recordIndicator_ = new QWidget(videoArea_);
    recordIndicator_->setObjectName("recordIndicator");
    auto* recordRow = new QHBoxLayout(recordIndicator_);
    recordRow->setContentsMargins(0, 0, 0, 0);
    recordRow->setSpacing(Design::w(12));
    auto* dot = new QLabel(recordIndicator_);
    dot->setFixedSize(Design::w(8), Design::w(8));
    dot->setStyleSheet(QString("background: red; border-radius: %1px;").arg(Design::w(4)));
    recordClock_ = new QLabel(recordIndicator_);
    recordClock_->setObjectName("recordClock");
    recordClock_->setStyleSheet("color: white;");
    recordRow->addWidget(dot);
    recordRow->addWidget(recordClock_);
}

// Play on the left; on the right the lens switch, the quality menu, snapshot, record, sound
// and full screen.
void DeviceLiveView::buildBottomBar(HomeController* home) {
    bottomBar_ = new QWidget(this);
    bottomBar_->setObjectName("liveBottomBar");
    fillBackground(bottomBar_, kDarkGrey);
    auto* bar = new QHBoxLayout(bottomBar_);
    bar->setSpacing(Design::w(24));
    bar->setContentsMargins(Design::w(24), 0, Design::w(24), 0);
    play_ = new IconButton("", bottomBar_);
    play_->setObjectName("playButton");
    connect(play_, &QToolButton::clicked, this, [this] { controller_->play(); });
    bar->addWidget(play_);
    bar->addStretch();
    buildLensSwitch();
    bar->addWidget(lens_);
    snapshot_ = new IconButton("images/ostrevanlive/ic_screenshots_white.png", bottomBar_);
    snapshot_->setObjectName("snapshotButton");
    connect(snapshot_, &QToolButton::clicked, this, [this] { controller_->screenshot(); });
    record_ = new IconButton("", bottomBar_);
    record_->setObjectName("recordButton");
    connect(record_, &QToolButton::clicked, this, [this] { controller_->record(); });
    sound_ = new IconButton("", bottomBar_);
    sound_->setObjectName("soundButton");
    connect(sound_, &QToolButton::clicked, this, [this] { controller_->mute(); });
    full_ = new IconButton("", bottomBar_);
    full_->setObjectName("fullScreenButton");
    connect(full_, &QToolButton::clicked, this, [home] {
        if (home)
            home->fullscreen();
    });
    // This has to come after the snapshot button is made and before it is added to the bar:
    // rebuildQuality() looks for that button in the layout, doesn't find it yet and appends the
    // menu, which puts the menu between the lens switch and the snapshot button.
    rebuildQuality();
    bar->addWidget(snapshot_);
    bar->addWidget(record_);
    bar->addWidget(sound_);
    bar->addWidget(full_);
}

// The two lens buttons of a dual-lens camera; each switches only to the lens not in use.
void DeviceLiveView::buildLensSwitch() {
    lens_ = new QWidget(bottomBar_);
    lens_->setObjectName("lensSwitch");
    auto* lensRow = new QHBoxLayout(lens_);
    lensRow->setContentsMargins(0, 0, 0, 0);
    lensRow->setSpacing(0);
    lens1_ = new QToolButton(lens_);
    lens1_->setObjectName("lens1");
    lens2_ = new QToolButton(lens_);
    lens2_->setObjectName("lens2");
    lensRow->addWidget(lens1_);
    lensRow->addWidget(lens2_);
    // A false zoomLens means the first lens is in use, so this button acts only while zoomLens is
    // true, and the second button the other way round. A click on the active lens sends no
    // command.
    connect(lens1_, &QToolButton::clicked, this, [this] {
        if (controller_->zoomLens.get())
            controller_->changeFoces(false);
    });
    connect(lens2_, &QToolButton::clicked, this, [this] {
        if (!controller_->zoomLens.get())
            controller_->changeFoces(true);
    });
}

// Every part follows the camera controller's values, and the full-screen icon the home
// frame's flag.
void DeviceLiveView::bindToControllers(HomeController* home) {
    // The menu is made again before relayout(), which refreshes it. That layout also ends in
    // updateOverlays(), so the title, menu, pad and picture all move to the new camera in one
    // pass.
    bindValue(title_, controller_->selectedId, [this](const std::string& id) {
        title_->setText(text(id));
        rebuildQuality();
        relayout();
    });
    bindValue(video_, controller_->textureId, [this](int64_t id) {
        video_->setTextureId(id);
        updateOverlays();
    });
    bindValue(busy_, controller_->busy, [this](bool) { updateOverlays(); });
    bindValue(noAnswer_, controller_->noAnswer, [this](bool) { updateOverlays(); });
    bindValue(pad_, controller_->hovering, [this](bool) { updateOverlays(); });
    // The handler sets the icon of the record button itself, as updateOverlays() handles the
    // clock's visibility but not the bar's icons.
    bindValue(recordIndicator_, controller_->recording, [this](bool on) {
        record_->setIconName(on ? "images/ostrevanlive/ic_record_color.png"
                                : "images/ostrevanlive/ic_record_white.png");
        updateOverlays();
    });
    bindValue(recordClock_, controller_->recordClock,
              [this](const std::string& clock) { recordClock_->setText(text(clock)); });
    bindValue(play_, controller_->playing, [this](bool on) {
        play_->setIconName(on ? "images/ostrevanlive/ic_stop_white.png"
                              : "images/ostrevanlive/ic_play_white.png");
        updateOverlays();
    });
    bindValue(sound_, controller_->muted, [this](bool on) {
        sound_->setIconName(on ? "images/ostrevanlive/ic_speaker_off_white.png"
                               : "images/ostrevanlive/ic_speaker_on_white.png");
    });
    bindValue(tips_, controller_->viewing.countdown, [this](int64_t) { updateOverlays(); });
    bindValue(lens_, controller_->dualLens, [this](bool) { updateOverlays(); });
    bindValue(lens1_, controller_->zoomLens, [this](bool) { updateOverlays(); });
    bindValue(lens2_, controller_->zoomLabel, [this](const std::string&) { updateOverlays(); });
    bindValue(bottomBar_, controller_->quality, [this](int64_t) {
        if (quality_)
            quality_->refresh();
    });
    if (home) {
        // Full screen changes the height left for the picture, so this needs the whole layout and
        // not just the overlays.
        bindValue(bottomBar_, home->fullScreen, [this, home](bool full) {
            full_->setIconName(full ? "images/ostrevanlive/ic_small_screen_white.png"
                                    : "images/ostrevanlive/ic_full_screen_white.png");
            relayout();
        });
    }
}

// Replaces the quality menu with a new one in the same place. The functions handed to it capture
// the controller alone and read its values when called, so they see the current selection and
// quality rather than those of the moment the menu was made.
void DeviceLiveView::rebuildQuality() {
    delete quality_;
    CameraController* c = controller_;
    quality_ =
        new QualityPopMenu({[c] { return c->selectedId.get(); }, [c] { return c->quality.get(); },
                            [c] {
                                // The entries depend on the selected camera's own record; a
                                // selection that is no longer in the list gives an empty menu.
                                for (const auto& info : c->cameraList.get()) {
                                    if (info && info->deviceId == c->selectedId.get()) {
                                        return qualityMenuEntries(info.get());
                                    }
                                }
                                return std::vector<int64_t>{};
                            },
                            [c](int64_t q) { c->changeQuality(q); },
                            [] { NmbToast::showTip(S::current().play_msg_not_play()); }},
                           bottomBar_);
    auto* bar = static_cast<QHBoxLayout*>(bottomBar_->layout());
    // Once the bar is complete, deleting the old menu leaves play, stretch, lens and snapshot at 0
    // to 3, so the new one goes in at 3 and pushes the snapshot button to 4. During the first
    // build the snapshot button isn't in the layout, indexOf() gives -1 and the menu goes to the
    // end.
    bar->insertWidget(bar->indexOf(snapshot_) >= 0 ? bar->indexOf(snapshot_) : bar->count(),
                      quality_);
}

// Only watches: the result comes from the base class, so the picture area still receives its
// events. Setting the hovering value is enough to show or hide the pad, because a binding on it
// calls updateOverlays().
bool DeviceLiveView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == videoArea_) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            // A double-click on the picture leaves full screen, as Esc does.
            HomeController* home = Controllers::find<HomeController>();
            if (home && home->fullScreen.get()) {
                home->fullscreen();
            }
        } else if (event->type() == QEvent::Enter || event->type() == QEvent::HoverEnter) {
            controller_->hovering.set(true);
        } else if (event->type() == QEvent::Leave || event->type() == QEvent::HoverLeave) {
            // Moving onto the pad (a child of the area) sends no leave: the pad stays.
            controller_->hovering.set(false);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The box is in the coordinates of the picture area, since the video widget is its child.
QRect DeviceLiveView::videoBox() const {
    return video_->geometry();
}

void DeviceLiveView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// Decides what lies over the picture and where. Many bindings call it, so it reads every value
// again instead of relying on the one that changed, and calling it twice does no harm. It places
// things by the current size of the picture area, so relayout() has to set that size first.
void DeviceLiveView::updateOverlays() {
    const std::string& selected = controller_->selectedId.get();
    // The picture shown is the selected camera's: while the selection waits its turn the old
    // camera's picture is not shown under the new name.
    video_->setVisible(!selected.empty() && controller_->playingId() == selected &&
                       !controller_->noAnswer.get());
    busy_->setVisible(controller_->busy.get());
    noAnswer_->setVisible(controller_->noAnswer.get() && !selected.empty());
    // The pad needs both a selected camera whose record says it can pan and tilt, and the pointer
    // over the picture. A camera without a record counts as one that can't.
    bool ptz = false;
    if (!selected.empty()) {
        if (auto info = AppSession::findDeviceInfo(selected)) {
            ptz = info->isSupportPtz();
        }
    }
    pad_->setVisible(ptz && controller_->hovering.get());
    recordIndicator_->setVisible(controller_->recording.get());
    HomeController* home = Controllers::find<HomeController>();
    const bool full = home && home->fullScreen.get();
    exitFull_->setVisible(full);
    tips_->setVisible(controller_->showStopTips());
    lens_->setVisible(controller_->dualLens.get());
    const bool zoom = controller_->zoomLens.get();
    const QString active = "QToolButton { color: #00AA4F; border: 1px solid #00AA4F; }";
    const QString idle = "QToolButton { color: white; border: 1px solid white; }";
    lens1_->setText("1X");
    lens2_->setText(text(controller_->zoomLabel.get() + "X"));
    lens1_->setStyleSheet(zoom ? idle : active);
    lens2_->setStyleSheet(zoom ? active : idle);
    const QRect area = videoArea_->rect();
    // A 40-pixel square around the centre, hence the 20 taken off in each direction.
    busy_->setGeometry(area.center().x() - 20, area.center().y() - 20, 40, 40);
    noAnswerNote_->setFont(Design::font(12));
    // With one unit equal to one pixel, an area 800 wide gives the capped 360, one of 300 gives
    // 276, and a tiny one would go negative without the lower limit of 1.
    const int noteWidth = std::max(1, std::min(area.width() - Design::w(24), Design::w(360)));
    // The width is fixed first so that adjustSize() finds the height of the wrapped text at that
    // width; only then is the size known that the centring below uses.
    noAnswer_->setFixedWidth(noteWidth);
    noAnswer_->adjustSize();
    noAnswer_->move((area.width() - noAnswer_->width()) / 2,
                    (area.height() - noAnswer_->height()) / 2);
    pad_->setGeometry(Design::w(12), area.height() - Design::h(12) - pad_->height(), pad_->width(),
                      pad_->height());
    recordIndicator_->adjustSize();
    recordIndicator_->move((area.width() - recordIndicator_->width()) / 2, Design::h(8));
    exitFull_->setGeometry(area.width() - Design::w(12) - Design::w(16),
                           area.height() - Design::h(12) - Design::h(16), Design::w(16),
                           Design::h(16));
    tips_->place(area, Design::h(8));
    // Each raise puts its widget on top of the earlier ones, so the way out of full screen ends up
    // above everything else and can be clicked even where overlays meet.
    noAnswer_->raise();
    pad_->raise();
    recordIndicator_->raise();
    tips_->raise();
    exitFull_->raise();
}

// Sets the geometry from the outside in: bars, picture area, video box, then the overlays. It runs
// on a resize, a scale change, a new selection and a full-screen change.
void DeviceLiveView::relayout() {
    HomeController* home = Controllers::find<HomeController>();
    const bool full = home && home->fullScreen.get();
    // In full screen both bars take no height. At one pixel per unit, a pane 600 high leaves 600 -
    // 32 - 48 = 520 for the picture normally and all 600 in full screen.
    const int top = full ? 0 : Design::h(32);
    const int bottom = full ? 0 : Design::h(48);
    topBar_->setVisible(!full);
    bottomBar_->setVisible(!full);
    topBar_->setGeometry(0, 0, width(), top);
    title_->setFont(Design::font(12, QFont::Bold));
    title_->setGeometry(Design::w(24), 0, width(), top);
    // A pane lower than the two bars together would give a negative height, so it stops at 0.
    videoArea_->setGeometry(0, top, width(), std::max(0, height() - top - bottom));
    bottomBar_->setGeometry(0, height() - bottom, width(), bottom);
    video_->setGeometry(centredVideoBox(videoArea_->size()));
    for (IconButton* b : {play_, snapshot_, record_, sound_, full_}) {
        b->setIconSize(QSize(Design::w(24), Design::h(24)));
    }
    for (QToolButton* b : {lens1_, lens2_}) {
        b->setFixedSize(Design::w(48), Design::h(24));
        b->setFont(Design::font(12));
    }
    if (quality_)
        quality_->refresh();
    // The pad has to take its new size before updateOverlays() runs, which places it by its height
    // from the bottom edge.
    pad_->relayout();
    updateOverlays();
}

// ---- the tab ----

CameraView::CameraView(QWidget* parent) : QWidget(parent) {
    setObjectName("CameraView");
    // The controller comes first because the live pane takes it in its constructor and the
    // bindings below read it.
    controller_ = Controllers::put<CameraController>();
    // The list on the left, the live pane (or what stands for it) on the right.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildListPane());
    row->addWidget(buildRightPane(), 1);
    // Both panes have to be complete by now: a change of the list or of the loading flag updates
    // the count on the left and picks the page on the right.
    bindToControllers();
    connect(&Design::instance(), &Design::changed, this, [this] { relayout(); });
    relayout();
}

// The count line, the loading bar and the scrolled camera rows, made as they come into view.
QWidget* CameraView::buildListPane() {
    listPane_ = new QWidget(this);
    listPane_->setObjectName("cameraListPane");
    fillBackground(listPane_, Qt::white);
    auto* column = new QVBoxLayout(listPane_);
    column->setContentsMargins(0, Design::h(8), 0, 0);
    count_ = new QLabel(listPane_);
    count_->setObjectName("cameraCount");
    count_->setAlignment(Qt::AlignCenter);
    count_->setStyleSheet("color: black;");
    column->addWidget(count_);
    loading_ = new QProgressBar(listPane_);
    loading_->setObjectName("cameraListLoading");
    // A range from 0 to 0 makes Qt show a busy bar with no percentage, as the progress of the list
    // isn't known.
    loading_->setRange(0, 0);
    loading_->setTextVisible(false);
    loading_->setMaximumHeight(4);
    loading_->setStyleSheet("QProgressBar::chunk { background: #00AA4F; }");
    column->addWidget(loading_);
    scroll_ = new QScrollArea(listPane_);
    // The host widget follows the width of the viewport, so rows fit the pane and the horizontal
    // bar can stay off.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rowsHost_ = new QWidget(scroll_);
    rowsLayout_ = new QVBoxLayout(rowsHost_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    scroll_->setWidget(rowsHost_);
    rowsLayout_->addStretch();
    rowsMade_ = new LazyRows(scroll_, rowsLayout_, Qt::Vertical);
    column->addWidget(scroll_, 1);
    return listPane_;
}

// One of three pages: no camera, the live pane, or nothing yet while the list is on its way.
QWidget* CameraView::buildRightPane() {
    right_ = new QStackedWidget(this);
    auto* empty = new EmptyView(S::current().home_no_device_info(), right_);
    empty->setObjectName("cameraEmptyView");
    live_ = new DeviceLiveView(controller_, right_);
    waiting_ = new QWidget(right_);
    waiting_->setObjectName("cameraListWaiting");
    // The empty page has to stay the first one added, because showListState() reaches it as index
    // 0.
    right_->addWidget(empty);
    right_->addWidget(live_);
    right_->addWidget(waiting_);
    return right_;
}

// The rows follow the camera list, the loading bar its loading flag, and the list pane hides
// in full screen.
void CameraView::bindToControllers() {
    bindValue(rowsHost_, controller_->cameraList, [this](const auto&) { rebuildList(); });
    // The loading flag also decides between the waiting page and the empty page, so a change has
    // to run showListState() as well as switch the bar.
    bindValue(loading_, controller_->listLoading, [this](bool on) {
        loading_->setVisible(on);
        showListState();
    });
    if (HomeController* home = Controllers::find<HomeController>()) {
        bindValue(listPane_, home->fullScreen, [this](bool full) { listPane_->setVisible(!full); });
    }
}

// Returns just the rows that exist at this moment, which can be fewer than the cameras because
// rows are made lazily.
std::vector<CameraItem*> CameraView::rows() const {
    std::vector<CameraItem*> out;
    for (CameraItem* item : rowsHost_->findChildren<CameraItem*>(Qt::FindDirectChildrenOnly)) {
        out.push_back(item);
    }
    return out;
}

// One row for each camera, made as the list scrolls (an account can hold many).
void CameraView::rebuildList() {
    const auto& list = controller_->cameraList.get();
    // Null entries are left out so that the row numbers have no gaps: a list of A, null, B gives
    // two rows, and row 1 is B.
    std::vector<std::decay_t<decltype(list.front())>> shown;
    for (const auto& info : list) {
        if (info) {
            shown.push_back(info);
        }
    }
    // The count is taken before the list is moved into the lambda, which would leave nothing to
    // count. The lambda owns its copy because it runs later, as rows come into view, when the
    // controller's list may already be another one.
    const int count = static_cast<int>(shown.size());
    rowsMade_->reset(count, [this, shown = std::move(shown)](int i) -> QWidget* {
        return new CameraItem(controller_, shown[static_cast<size_t>(i)], rowsHost_);
    });
    showListState();
}

// Chooses the page and the count line from two values, the list and the loading flag. Empty and
// loading gives the waiting page and a blank line; empty and not loading gives the empty page; a
// list with entries shows the live pane even while it is being loaded again.
void CameraView::showListState() {
    const auto& list = controller_->cameraList.get();
    // Until the list has come (or failed) there is no count and no "No device paired".
    const bool waiting = list.empty() && controller_->listLoading.get();
    count_->setText(waiting
                        ? QString()
                        : text(S::current().home_device_num(static_cast<int64_t>(list.size()))));
    right_->setCurrentWidget(waiting ? waiting_ : list.empty() ? right_->widget(0) : live_);
}

void CameraView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
}

// The rows take their sizes from Design in their constructor and have no layout method of their
// own, so a new scale reaches them by making them again.
void CameraView::relayout() {
    listPane_->setFixedWidth(Design::w(220));
    count_->setFont(Design::font(10, QFont::Bold));
    rebuildList();
}

}  // namespace nimbrel
