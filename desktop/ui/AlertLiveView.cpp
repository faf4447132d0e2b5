/*
 * Builds the pane for one device's alerts and keeps it in step with its controller. The
 * constructor makes the widgets first and binds the controller's observables after them, because
 * the bound handlers touch those widgets. Clicks only call the controller (edit mode, day strip,
 * day, filter); the pane itself changes when the observables report back. The player, the edit
 * grid, the veil, the day strip and the loading mark share one body widget that has no layout, so
 * layoutBody() gives them their places and stacking after a resize and after they are shown or
 * hidden.
 */
#include "desktop/ui/AlertLiveView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "desktop/texts/l10n.h"
#include "desktop/ui/AlertController.h"
#include "desktop/ui/AlertEditView.h"
#include "desktop/ui/AlertLiveController.h"
#include "desktop/ui/AlertPlayView.h"
#include "desktop/ui/Artwork.h"
#include "desktop/ui/CalendarView.h"
#include "desktop/ui/Design.h"
#include "desktop/ui/HomeController.h"
#include "desktop/ui/SortPopMenu.h"
#include "desktop/ui/date_util.h"
#include "platform/ui/ImageAssets.h"

namespace nimbrel {

DayArrow::DayArrow(QWidget* parent) : QWidget(parent) {
    setObjectName("alertDayArrow");
    setAttribute(Qt::WA_TransparentForMouseEvents);  // the day button takes the click
    setFixedSize(Design::r(24), Design::r(24));
    dateAnimController_ = new QVariantAnimation(this);
    dateAnimController_->setDuration(kDurationMs);
    dateAnimController_->setStartValue(0.0);
    dateAnimController_->setEndValue(180.0);
    connect(dateAnimController_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        angle_ = v.toDouble();
        update();
    });
}

// Opening and closing are one animation from 0 to 180 degrees, played forwards or backwards. A
// turn that already runs the wanted way is left alone. One that runs the other way only has its
// direction switched, so the arrow returns from where it is: closed again at 90 degrees, it goes
// from 90 down to 0 without first jumping to 180.
void DayArrow::turn(bool open) {
    const auto direction = open ? QAbstractAnimation::Forward : QAbstractAnimation::Backward;
    const bool running = dateAnimController_->state() == QAbstractAnimation::Running;
    if (running && dateAnimController_->direction() == direction) {
        return;
    }
    // At rest in the wanted position, start() would play the whole turn again from its beginning.
    // The exact comparison works because a resting angle is either the initial 0.0 or an end value
    // of the animation.
    if (!running && angle_ == (open ? 180.0 : 0.0)) {
        return;
    }
    dateAnimController_->setDirection(direction);
    if (!running) {
        dateAnimController_->start();  // a reverse run starts from the end
    }
}

void DayArrow::paintEvent(QPaintEvent*) {
    const QImage arrow = artwork::image("ostrevanlive/ic_arrow_down_white");
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    // With the origin in the middle the arrow turns about its own centre. Both the image box and
    // the chevron drawn when the image is missing use these centred coordinates.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(-angle_);  // the painter turns clockwise for positive angles
    const QRectF box(-width() / 2.0, -height() / 2.0, width(), height());
    if (arrow.isNull()) {
        painter.setPen(QPen(Qt::white, 2));
        painter.drawPolyline(QPolygonF({QPointF(-5, -2.5), QPointF(0, 2.5), QPointF(5, -2.5)}));
        return;
    }
    painter.drawImage(box, arrow);
}

AlertLiveView::AlertLiveView(const std::string& deviceId, const std::string& day, QWidget* parent)
    : QWidget(parent) {
    setObjectName("alertLiveView");
    controller_ = Controllers::put<AlertLiveController>(
        [&] { return std::make_unique<AlertLiveController>(deviceId, day); });
    AlertLiveController* live = controller_;
    const auto life = live->life;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new QWidget(this);
    header_->setObjectName("alertHeader");
    header_->setStyleSheet(
        "#alertHeader { background: #263238; } QLabel, QPushButton, "
        "QToolButton { color: white; border: none; }");
    auto* rows = new QVBoxLayout(header_);
    rows->setContentsMargins(Design::w(12), 0, Design::w(12), 0);
    rows->setSpacing(0);
    auto* first = new QHBoxLayout;
    name_ =
        new QLabel(QString::fromStdString(AlertController::deviceName(live->deviceId)), header_);
    name_->setObjectName("alertDeviceName");
    name_->setFont(Design::font(12, QFont::Bold));
    name_->setFixedHeight(Design::h(32));
    first->addWidget(name_);
    first->addStretch();
    editSwitch_ = new QToolButton(header_);
    editSwitch_->setObjectName("alertEditSwitch");
    editSwitch_->setAutoRaise(true);
    first->addWidget(editSwitch_);
    rows->addLayout(first);
    auto* second = new QHBoxLayout;
    day_ = new QPushButton(header_);
    day_->setObjectName("alertDayButton");
    day_->setFlat(true);
    day_->setFixedHeight(Design::h(32));
    auto* dayRow = new QHBoxLayout(day_);  // the date, then the arrow, one clickable whole
    dayRow->setContentsMargins(0, 0, 0, 0);
    dayRow->addStretch(1);
    arrow_ = new DayArrow(day_);
    dayRow->addWidget(arrow_);
    day_->setStyleSheet(
        QString("QPushButton { text-align: left; padding-right: %1px; }").arg(Design::r(24) + 4));
    second->addWidget(day_, 1, Qt::AlignLeft);
    // When the filter is not shown, sort_ stays null, which the binding of sortType below tests
    // for. The stretch then takes the menu's share of the row, so the day button keeps its place
    // on the left.
    if (live->isFilterShown()) {
        sort_ = new SortPopMenu(
            live->getSortTypes(), [live](const std::string& type) { live->changeSort(type); },
            header_);
        second->addWidget(sort_, 1, Qt::AlignRight);
    } else {
        second->addStretch(1);
    }
    rows->addLayout(second);
    column->addWidget(header_);

    body_ = new QWidget(this);
    body_->setObjectName("alertBody");
    play_ = new AlertPlayView(live, body_);
    edit_ = new AlertEditView(live, body_);
    veil_ = new QWidget(body_);
    veil_->setObjectName("calendarVeil");
    veil_->setStyleSheet("background: rgba(0, 0, 0, 153);");
    veil_->setAttribute(Qt::WA_StyledBackground);
    calendar_ = new CalendarView(body_);
    loading_ = new QLabel("\u25CC", body_);
    loading_->setObjectName("alertLiveLoading");
    loading_->setStyleSheet(QString("color: %1;").arg(theme::kGreen.name()));
    column->addWidget(body_, 1);
    // The column layout resizes body_, but the children of body_ are in no layout, so its resize
    // events are watched to place them again.
    body_->installEventFilter(this);

    connect(editSwitch_, &QToolButton::clicked, this, [live] { live->toggleEdit(); });
    connect(day_, &QPushButton::clicked, this, [live] { live->tonggleChangeDatePop(); });
    connect(calendar_, &CalendarView::dateChosen, this,
            [live](const std::string& cdate) { live->changeDate(cdate); });

    bindLive(this, live->edit, life, [this](bool on) {
        const QIcon icon = platform::ui::ImageAssets::icon("ostrevanlive/ic_edit_white");
        // The icon is cleared in edit mode because a tool button in its default style shows its
        // icon in place of its text; with the icon left in, the cancel text would stay hidden.
        // Outside edit mode the pencil glyph stands in when the icon cannot be loaded.
        if (on || icon.isNull()) {
            editSwitch_->setIcon(QIcon());
            editSwitch_->setText(on ? QString::fromStdString(S::current().common_cancel())
                                    : QString("\u270E"));
        } else {
            editSwitch_->setText("");
            editSwitch_->setIcon(icon);
        }
        editSwitch_->setProperty("editing", on);
        edit_->setVisible(on);
        layoutBody();
    });
    // One handler serves three observables of different types. It ignores the value it is handed
    // and reads the day, the list of days and the open state from the controller, so the button,
    // arrow, strip and veil agree whichever of them changed. A day that cannot be formatted leaves
    // the button's text empty.
    auto showDay = [this, live](auto&&...) {
        const bool open = live->calendarOpen.get();
        day_->setText(
            QString::fromStdString(date_util::formatCdate(live->selectDay.get()).value_or("")));
        arrow_->turn(open);
        calendar_->showDays(live->recordDays.get(), live->selectDay.get());
        calendar_->setVisible(open);
        veil_->setVisible(open);
        layoutBody();
    };
    bindLive(this, live->selectDay, life, showDay);
    bindLive(this, live->recordDays, life, showDay);
    bindLive(this, live->calendarOpen, life, showDay);
    if (sort_) {
        bindLive(this, live->sortType, life,
                 [this](const std::string& type) { sort_->setCurrent(type); });
    }
    bindLive(this, live->loading, life, [this](bool busy) {
        loading_->setVisible(busy);
        layoutBody();
    });
    AlertController::followFullScreen(this, [this](bool full) { header_->setVisible(!full); });
}

bool AlertLiveView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == body_ && event->type() == QEvent::Resize) {
        layoutBody();
    }
    return QWidget::eventFilter(watched, event);
}

// The player and the edit grid both fill the body. The raise calls stack the rest from below
// upwards: grid, veil, day strip, loading mark. Raising the grid after the veil would let it cover
// the open day strip. The veil starts where the strip ends, and its height stops at 0 when the
// body is lower than the strip: a strip of 76 in a body of 60 gives max(0, -16) = 0.
void AlertLiveView::layoutBody() {
    const QRect area = body_->rect();
    play_->setGeometry(area);
    edit_->setGeometry(area);
    const int stripHeight = Design::h(76);
    calendar_->setGeometry(0, 0, area.width(), stripHeight);
    veil_->setGeometry(0, stripHeight, area.width(), std::max(0, area.height() - stripHeight));
    edit_->raise();
    veil_->raise();
    calendar_->raise();
    loading_->adjustSize();
    loading_->move(area.width() / 2 - loading_->width() / 2, Design::h(8));
    loading_->raise();
}

}  // namespace nimbrel
