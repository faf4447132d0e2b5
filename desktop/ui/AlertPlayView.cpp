/*
 * Shows the strip of alerts, the display box and the control bar, and passes the user's clicks to
 * the clip player. A click on a strip item reaches clickItem(), which marks the item in the live
 * controller and gives the clip's or picture's address to AlertPlayController; the observables of
 * that controller then call generateDisplayView() and redrawControls(). The player's controller
 * can close while the view lives on: controller_ then becomes null and is bound again at the next
 * show or item click, so the handlers here test it before use.
 */
#include "desktop/ui/AlertPlayView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "desktop/texts/l10n.h"
#include "desktop/ui/AlertController.h"
#include "desktop/ui/AlertKinds.h"
#include "desktop/ui/AlertLiveController.h"
#include "desktop/ui/AlertPicture.h"
#include "desktop/ui/AlertPlayController.h"
#include "desktop/ui/Design.h"
#include "desktop/ui/HomeController.h"
#include "desktop/ui/LazyRows.h"
#include "desktop/ui/MyContextMenuCard.h"
#include "desktop/ui/ObservableList.h"
#include "desktop/ui/date_util.h"
#include "platform/ui/ImageAssets.h"
#include "platform/ui/VLCVideoView.h"

namespace nimbrel {

namespace {

// The alpha comes first in this value: 0x4C is 76 of 255, about 30 percent cover. fromRgba() keeps
// it, where the QColor constructor that takes a QRgb would make the colour opaque and hide the
// thumbnail.
const QColor kPlayingVeil = QColor::fromRgba(0x4C263238u);

QToolButton* iconButton(QWidget* parent, const char* name, const QString& fallback) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setText(fallback);
    button->setStyleSheet("color: white;");
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The fallback text is set in either case but shows only when the image cannot be loaded, since a
// null icon switches the button to text only. The image property records which picture was asked
// for.
void setIcon(QToolButton* button, const char* image, const QString& fallback) {
    const QIcon icon = platform::ui::ImageAssets::icon(image);
    button->setIcon(icon);
    button->setIconSize(QSize(Design::r(24), Design::r(24)));
    button->setText(fallback);
    button->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    button->setProperty("image", QString::fromUtf8(image));
}

void toggleFullScreen() {
    if (auto* home = Controllers::find<HomeController>()) {
        home->fullscreen();
    }
}

// One alert of the strip: thumbnail, time, kind, and the menu of download and delete.
class StripItem : public QWidget {
  public:
    // The index is the alert's place in showList at the time the item is made. Clicks and menu
    // entries pass it on later, which holds because rebuildStrip() starts the strip anew whenever
    // that list changes.
    StripItem(AlertPlayView* view, AlertLiveController* live, int index, const Alarms& alarm,
              QWidget* parent)
        : QWidget(parent), view_(view), index_(index) {
        setObjectName("alertStripItem");
        setProperty("index", index);
        setProperty("cts", QString::fromStdString(alarm.cts));
        setFixedSize(Design::w(120), Design::h(108));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        picture_ = new AlertPicture(this);
        picture_->setFixedHeight(Design::h(67));
        picture_->setUrl(AlertPicture::firstImageUrl(alarm));
        column->addWidget(picture_);
        auto* row = new QHBoxLayout;
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* time = new QLabel(
            QString::fromStdString(date_util::formatCtimeMonthDayTime(alarm.ctime).value_or("")),
            this);
        time->setObjectName("alertTime");
        time->setFont(Design::font(9, QFont::Bold));
        time->setStyleSheet("color: white;");
        texts->addWidget(time);
        auto* kind = new QLabel(QString::fromStdString(AlertPlayView::getAlarmType(alarm)), this);
        kind->setObjectName("alertKind");
        kind->setFont(Design::font(8));
        kind->setStyleSheet("color: white;");
        texts->addWidget(kind);
        if (alarm.isHuman()) {
            auto* second =
                new QLabel(QString::fromStdString(AlertPlayView::getAlarmTypeSecond(alarm)), this);
            second->setObjectName("alertKindSecond");
            second->setFont(Design::font(7));
            second->setStyleSheet("color: #9E9E9E;");
            texts->addWidget(second);
        }
        row->addLayout(texts, 1);
        auto* menuButton = iconButton(this, "alertItemMenu", "\u25BE");
        setIcon(menuButton, "ostrevanlive/ic_arrow_down_white", "\u25BE");
        // Its own card look: the white text of the button would otherwise reach the entries.
        auto* menu = new MyContextMenuCard({}, menuButton);
        const S s = S::current();
        QAction* download = menu->addAction(QString::fromStdString(s.play_title_download()));
        download->setData(1);
        QAction* remove = menu->addAction(QString::fromStdString(s.play_title_delete()));
        remove->setData(2);
        QObject::connect(menu, &QMenu::triggered, this, [live, index](QAction* action) {
            // The entries are told apart by their data, and whatever is not 1 counts as deletion,
            // so a third entry would need a branch of its own.
            if (action->data().toInt() == 1) {
                live->downloadAlertWhere(index);
            } else {
                live->deleteAlertWhere(index);
            }
        });
        menuButton->setMenu(menu);
        // The menu opens on the press itself. The button takes its own mouse events, so opening
        // the menu does not also count as a click on the item and start its clip.
        menuButton->setPopupMode(QToolButton::InstantPopup);
        row->addWidget(menuButton, 0, Qt::AlignTop);
        column->addLayout(row);
        setCursor(Qt::PointingHandCursor);
    }

    void setPlaying(bool playing) {
        setProperty("playing", playing);
        picture_->setVeil(playing ? kPlayingVeil : QColor(Qt::transparent));
    }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            view_->clickItem(index_);
        }
    }

  private:
    AlertPlayView* view_;
    int index_;
    AlertPicture* picture_;
};

// The played part of the clip, a thin bar along the bottom of the display box, and ahead of it
// the part that has arrived.
class ProgressLine : public QWidget {
  public:
    // The line keeps pointers to the view's two numbers and holds no copy, so the view's timer
    // writes them and only has to ask for a repaint.
    ProgressLine(double* played, double* buffered, QWidget* parent)
        : QWidget(parent), played_(played), buffered_(buffered) {
        setObjectName("alertProgress");
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    static constexpr QRgb kBufferedColour = 0xFFB0BEC5;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(255, 255, 255, 60));
        // The arrived part is drawn at least as long as the played part, since it reads 0 while
        // the clip's length is unknown. The green goes on top: at a width of 400, with 0.25 played
        // and 0.5 arrived, green covers 0 to 100 and the buffered colour shows from 100 to 200.
        const double buffered = std::max(*buffered_, *played_);
        painter.fillRect(QRect(0, 0, static_cast<int>(width() * buffered), height()),
                         QColor::fromRgb(kBufferedColour));
        painter.fillRect(QRect(0, 0, static_cast<int>(width() * *played_), height()),
                         theme::kGreen);
    }

  private:
    double* played_;
    double* buffered_;
};

}  // namespace

std::string AlertPlayView::getAlarmType(const Alarms& alarm) {
    return alarmKindText(alarm);
}

std::string AlertPlayView::getAlarmTypeSecond(const Alarms& alarm) {
    return alarm.isHuman() ? S::current().cloud_ai_type_human() : "";
}

// Fits the largest 16:9 box into the space and centres it; the 0.5 rounds to the nearest pixel. A
// space of 1000 by 500 is wider than 16:9, so the height stays 500, the width becomes 889 and the
// box starts at x = 55. In 800 by 600 the width stays 800, the height becomes 450 and the box
// starts at y = 75. A space without width or height gives an empty box.
QRect AlertPlayView::initSize(int maxWidth, int maxHeight) {
    if (maxWidth <= 0 || maxHeight <= 0) {
        return {};
    }
    int width = maxWidth;
    int height = maxHeight;
    if (static_cast<double>(maxWidth) / maxHeight > 16.0 / 9.0) {
        width = static_cast<int>(maxHeight * 16.0 / 9.0 + 0.5);
    } else {
        height = static_cast<int>(maxWidth * 9.0 / 16.0 + 0.5);
    }
    return QRect((maxWidth - width) / 2, (maxHeight - height) / 2, width, height);
}

AlertPlayView::AlertPlayView(AlertLiveController* live, QWidget* parent)
    : QWidget(parent), live_(live) {
    setObjectName("alertPlayView");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    strip_ = new QWidget;
    strip_->setObjectName("alertStrip");
    stripRow_ = new QHBoxLayout(strip_);
    stripRow_->setContentsMargins(Design::w(8), Design::h(8), Design::w(8), Design::h(8));
    stripRow_->setSpacing(Design::w(8));
    stripRow_->addStretch();
    stripScroll_ = new QScrollArea(this);
    stripScroll_->setObjectName("alertStripScroll");
    stripScroll_->setWidget(strip_);
    stripScroll_->setWidgetResizable(true);
    stripScroll_->setFixedHeight(Design::h(124));
    stripScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stripScroll_->setStyleSheet("QScrollArea, #alertStrip { background: #263238; border: none; }");
    stripMade_ = new LazyRows(stripScroll_, stripRow_, Qt::Horizontal);
    column->addWidget(stripScroll_);

    videoArea_ = new QWidget(this);
    videoArea_->setObjectName("alertVideoArea");
    // This grey is what shows around the 16:9 box where the area has another shape.
    videoArea_->setAutoFillBackground(true);
    QPalette grey = videoArea_->palette();
    grey.setColor(QPalette::Window, QColor(0x42, 0x42, 0x42));
    videoArea_->setPalette(grey);
    // The clip's pictures are drawn as the widget's content (no native window).
    video_ = new VLCVideoView(videoArea_);
    video_->setObjectName("alertVideo");
    picture_ = new AlertPicture(videoArea_);
    picture_->setObjectName("alertImage");
    picture_->hide();
    progress_ = new ProgressLine(&played_, &buffered_, videoArea_);
    progress_->hide();
    loading_ = new QLabel("\u25CC", videoArea_);
    loading_->setObjectName("alertPlayLoading");
    loading_->setStyleSheet("color: white;");
    loading_->hide();
    exitFull_ = iconButton(videoArea_, "alertExitFullScreen", "\u2923");
    setIcon(exitFull_, "ostrevanlive/ic_small_screen_white", "\u2923");
    exitFull_->setIconSize(QSize(Design::r(16), Design::r(16)));
    connect(exitFull_, &QToolButton::clicked, this, toggleFullScreen);
    column->addWidget(videoArea_, 1);

    controls_ = new QWidget(this);
    controls_->setObjectName("alertControls");
    controls_->setFixedHeight(Design::h(48));
    controls_->setStyleSheet("#alertControls { background: #263238; }");
    auto* bar = new QHBoxLayout(controls_);
    bar->setSpacing(Design::w(24));
    play_ = iconButton(controls_, "alertPlayButton", "\u25B6");
    speed_ = iconButton(controls_, "alertSpeedButton", "X1");
    speed_->setStyleSheet(
        "color: white; background: #757575; border-radius: 4px; padding: 2px 6px;");
    snapshot_ = iconButton(controls_, "alertSnapshotButton", "\u25A3");
    setIcon(snapshot_, "ostrevanlive/ic_screenshots_white", "\u25A3");
    mute_ = iconButton(controls_, "alertMuteButton", "Sound");
    full_ = iconButton(controls_, "alertFullButton", "Full");
    bar->addWidget(play_);
    bar->addStretch();
    for (QToolButton* button : {speed_, snapshot_, mute_, full_}) {
        bar->addWidget(button);
    }
    column->addWidget(controls_);

    // The speed menu: X1 to X4.
    auto* speeds = new QMenu(speed_);
    speeds->setObjectName("speedPopMenu");
    for (int factor = 1; factor <= 4; ++factor) {
        speeds->addAction(QString("X%1").arg(factor))->setData(factor);
    }
    connect(speeds, &QMenu::triggered, this, [this](QAction* action) {
        if (controller_) {
            controller_->changeSpeed(action->data().toInt());
        }
    });
    connect(speed_, &QToolButton::clicked, this, [this, speeds] {
        if (!controller_ || !controller_->isVideo.get()) {
            return;
        }
        // The bar is at the bottom of the pane, so the menu opens upwards: its top is placed its
        // own height above the button's top edge.
        speeds->popup(speed_->mapToGlobal(QPoint(0, -speeds->sizeHint().height())));
    });
    connect(play_, &QToolButton::clicked, this, [this] {
        if (controller_) {
            controller_->playOrPause();
        }
    });
    connect(snapshot_, &QToolButton::clicked, this, [this] {
        if (controller_) {
            controller_->screenshot(live_->deviceId);
        }
    });
    connect(mute_, &QToolButton::clicked, this, [this] {
        if (controller_) {
            controller_->mute();
        }
    });
    connect(full_, &QToolButton::clicked, this, toggleFullScreen);

    // The position and the arrived part are not observables, so they are polled five times a
    // second. generateDisplayView() starts the timer for a clip and stops it otherwise.
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(200);
    connect(progressTimer_, &QTimer::timeout, this, [this] {
        played_ = controller_ ? controller_->position() : 0.0;
        buffered_ = controller_ ? controller_->buffered() : 0.0;
        progress_->update();
    });

    bindLive(this, live_->showList, live_->life,
             [this](const std::vector<AlertLiveController::AlarmPtr>&) { rebuildStrip(); });
    bindLive(this, live_->playIndex, live_->life, [this](int) { markPlaying(); });
    // Full screen leaves only the video area. The bar's own button is hidden along with the bar,
    // so exitFull_ takes its place over the picture.
    AlertController::followFullScreen(this, [this](bool full) {
        stripScroll_->setVisible(!full);
        controls_->setVisible(!full);
        exitFull_->setVisible(full);
        redrawControls();
    });
    // Comes last because the handlers bound there reach the widgets made above.
    bindController();
}

// The controller may outlive the view: its player keeps drawing into the view's sink, which
// no longer reaches the view.
AlertPlayView::~AlertPlayView() = default;

void AlertPlayView::bindController() {
    controller_ = Controllers::put<AlertPlayController>();
    AlertPlayController* bound = controller_;
    QPointer<AlertPlayView> self(this);
    // The controller may close after the view is gone, hence the guarded pointer. The comparison
    // with bound keeps an old controller's closing from clearing a newer one that the view has
    // bound since.
    controller_->closeListeners.push_back([self, bound] {
        if (self && self->controller_ == bound) {
            // Cleared before the two redraws, which read it: without a controller they show a
            // black box and the controls at rest.
            self->controller_ = nullptr;
            self->progressTimer_->stop();
            self->generateDisplayView();
            self->redrawControls();
        }
    });
    controller_->setPictureSink(video_->sink());
    const auto life = controller_->life;
    bindLive(this, controller_->url, life, [this](const std::string&) { generateDisplayView(); });
    bindLive(this, controller_->isVideo, life, [this](bool) { generateDisplayView(); });
    bindLive(this, controller_->loading, life, [this](bool busy) {
        loading_->setVisible(busy);
        layoutVideo();
    });
    for (Observable<bool>* flag : {&controller_->playing, &controller_->isMute}) {
        bindLive(this, *flag, life, [this](bool) { redrawControls(); });
    }
    bindLive(this, controller_->speed, life, [this](int) { redrawControls(); });
}

void AlertPlayView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The controller may have closed since the view was last shown; without a new one the control
    // bar would do nothing.
    if (!controller_) {
        bindController();
    }
    layoutVideo();
}

void AlertPlayView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutVideo();
}

void AlertPlayView::clickItem(int index) {
    const auto& shown = live_->showList.get();
    if (index < 0 || index >= static_cast<int>(shown.size())) {
        return;
    }
    if (!controller_) {
        bindController();
    }
    live_->playIndex.set(index);
    const Alarms& alarm = *shown[static_cast<size_t>(index)];
    if (alarm.avs) {
        for (const Avs& entry : *alarm.avs) {
            // The first entry tagged video decides. When its address is empty or the text "null",
            // the search ends there and the alert's pictures are tried instead.
            if (entry.tags == "video") {
                if (!entry.url.empty() && entry.url != "null") {
                    controller_->initPlayer(entry.url, true);
                    return;
                }
                break;
            }
        }
    }
    if (alarm.images) {
        for (const Avs& entry : *alarm.images) {
            // The first image tagged original is opened with video false, so no player is made and
            // the address goes to the picture widget.
            if (entry.tags == "original") {
                controller_->initPlayer(entry.url, false);
                return;
            }
        }
    }
}

// One item for each of the day's alerts, made as the strip scrolls (a day can hold many).
void AlertPlayView::rebuildStrip() {
    const auto& shown = live_->showList.get();
    // The function is kept and called later, as the strip scrolls, so it fetches the list afresh;
    // a captured reference to the local one would not outlast this call. Its index stays in range
    // because the strip is reset whenever the list changes.
    stripMade_->reset(static_cast<int>(shown.size()), [this](int i) -> QWidget* {
        const auto& list = live_->showList.get();
        auto* item = new StripItem(this, live_, i, *list[static_cast<size_t>(i)], strip_);
        item->setPlaying(i == live_->playIndex.get());
        return item;
    });
    markPlaying();
}

void AlertPlayView::markPlaying() {
    const int playing = live_->playIndex.get();
    // An item made later is marked as it is made.
    stripMade_->forEachMade([playing](int index, QWidget* item) {
        // The cast holds because the function in rebuildStrip(), the one source of the strip's
        // widgets, makes nothing but StripItem objects.
        static_cast<StripItem*>(item)->setPlaying(index == playing);
    });
}

// The address and the isVideo flag select one of three displays: no address gives black, an
// address with the flag the clip, and one without it the picture. The video widget stays visible
// in each of them, as it also supplies the black background.
void AlertPlayView::generateDisplayView() {
    const std::string url = controller_ ? controller_->url.get() : "";
    const bool video = controller_ && controller_->isVideo.get();
    video_->setVisible(true);
    if (!video) {
        // Black, or under the picture: no frame of a clip shown before.
        video_->clear();
    }
    picture_->setVisible(!url.empty() && !video);
    progress_->setVisible(!url.empty() && video);
    // While a clip or nothing shows, the empty address makes the picture widget drop its old
    // image, so that image cannot reappear when the next picture is opened.
    picture_->setUrl(!url.empty() && !video ? url : "");
    if (video) {
        progressTimer_->start();
    } else {
        progressTimer_->stop();
        // Back to 0, so that a clip opened after a picture starts with an empty bar and does not
        // show the last clip's values until the timer's first tick.
        played_ = 0;
        buffered_ = 0;
    }
    setProperty("shows", url.empty() ? "black" : video ? "video" : "picture");
    layoutVideo();
    redrawControls();
}

void AlertPlayView::layoutVideo() {
    const QRect box = initSize(videoArea_->width(), videoArea_->height());
    video_->setGeometry(box);
    picture_->setGeometry(box);
    // QRect::bottom() is the last row inside the box, so the three rows end exactly on its edge: a
    // box of height 450 at y = 0 has bottom 449, and the line covers rows 447 to 449.
    progress_->setGeometry(box.left(), box.bottom() - 2, box.width(), 3);
    progress_->raise();
    loading_->adjustSize();
    loading_->move(videoArea_->width() / 2 - loading_->width() / 2,
                   videoArea_->height() / 2 - loading_->height() / 2);
    loading_->raise();
    exitFull_->adjustSize();
    exitFull_->move(videoArea_->width() - exitFull_->width() - Design::w(12),
                    videoArea_->height() - exitFull_->height() - Design::h(12));
    exitFull_->raise();
}

// Without a controller the bar shows its resting look: the play icon, sound on and X1. The
// full-screen icon follows HomeController, so the binding to full screen calls this as well.
void AlertPlayView::redrawControls() {
    const bool playing = controller_ && controller_->playing.get();
    const bool muted = controller_ && controller_->isMute.get();
    setIcon(play_, playing ? "ostrevanlive/ic_stop_white" : "ostrevanlive/ic_play_white",
            playing ? "\u275A\u275A" : "\u25B6");
    setIcon(mute_, muted ? "ostrevanlive/ic_speaker_off_white" : "ostrevanlive/ic_speaker_on_white",
            muted ? "Muted" : "Sound");
    speed_->setText(QString("X%1").arg(controller_ ? controller_->speed.get() : 1));
    const auto* home = Controllers::find<HomeController>();
    const bool full = home && home->fullScreen.get();
    setIcon(full_,
            full ? "ostrevanlive/ic_small_screen_white" : "ostrevanlive/ic_full_screen_white",
            full ? "Exit" : "Full");
}

}  // namespace nimbrel
