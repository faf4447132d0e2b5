// Before Qt, whose "emit" keyword would empty the log's own emit().
#include "macos/support/DLog.h"

#include "macos/alerts/ui/AlertsVC.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QResizeEvent>
#include <algorithm>

#include "macos/alerts/ui/AlertDateSelector.h"
#include "macos/alerts/ui/AlertDetailCell.h"
#include "macos/alerts/ui/AlertImageCache.h"
#include "macos/kit/CalenderUtil.h"
#include "macos/kit/MLHudAlert.h"
#include "macos/kit/UserProfileManager.h"
#include "macos/live/ui/ZQResolutionView.h"
#include "macos/registry/DevicesManager.h"
#include "macos/support/CameraUtils.h"
#include "macos/support/NumberExtensions.h"
#include "platform/dispatch/Clock.h"
#include "platform/ui/ImageAssets.h"

namespace {

// How long a stored calendar may answer while the shown day is today. The limit itself counts as
// too old: at 59 s the calendar is still used, at 60 s it is asked for again.
constexpr std::chrono::seconds kTodayCalendarLife{60};
const QColor kDarkGrey(0x39, 0x3e, 0x40);

QLabel* whiteBoldLabel(QWidget* parent, int pixelSize) {
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(true);
    label->setFont(font);
    label->setStyleSheet("color: white; background: transparent;");
    return label;
}

// A plain child widget does not paint its palette's Window colour unless autoFillBackground is on,
// so both settings are needed.
void fill(QWidget* view, QColor colour) {
    view->setAutoFillBackground(true);
    QPalette p = view->palette();
    p.setColor(QPalette::Window, colour);
    view->setPalette(p);
}

QPushButton* transparentButton(QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet("border: none; background: transparent;");
    return button;
}

}  // namespace

AlertsVC::AlertsVC(QWidget* parent) : QWidget(parent) {
    configView();
}

// player_ is a descendant widget and is deleted only in QWidget's destructor, after the AlertsVC
// part is gone. Clearing the delegate first keeps a late player event from calling into a
// half-destroyed pane.
AlertsVC::~AlertsVC() {
    player_->setDelegate(nullptr);
}

// Builds the permanent widgets once. layoutPane() dereferences nearly all of them, so it has to
// stay the last step, and a new widget it places must be created before it. The overlays (loading,
// empty, cover, date selector) are made on demand instead and are null until then.
void AlertsVC::configView() {
    fill(this, Qt::white);

    titleBar_ = new QWidget(this);
    fill(titleBar_, kDarkGrey);
    deviceNameLabel_ = whiteBoldLabel(titleBar_, 14);

    controlView_ = new BottomControlView(this);
    controlView_->initAlertMode();
    controlView_->setDelegate(this);

    playHolderView_ = new QWidget(this);
    fill(playHolderView_, QColor(0x33, 0x33, 0x33));
    player_ = new VideoPlayerVC(playHolderView_);
    player_->setIsAlertPlayer(true);
    player_->setDelegate(this);
    player_->setGeometry(0, 0, 100, 100);

    playRateView_ = new ZQResolutionView(this);
    playRateView_->initWithPlayRateMode();
    playRateView_->setDidSel([this](const std::string& text) { playRate(text); });

    // The strip: the date band, a separator, and the cards running left to right.
    tableHolderView_ = new QWidget(this);
    fill(tableHolderView_, kDarkGrey);
    auto* shadowLine = new QWidget(tableHolderView_);
    // No field holds this line; placeStrip() finds it by this object name and uses the result
    // without a null check, so the two names must stay equal.
    shadowLine->setObjectName("stripShadow");
    fill(shadowLine, kDarkGrey);
    auto* shadow = new QGraphicsDropShadowEffect(shadowLine);
    shadow->setColor(Qt::black);
    shadow->setBlurRadius(3);
    shadow->setOffset(0, 4);
    shadowLine->setGraphicsEffect(shadow);
    tableViewSep_ = new QWidget(tableHolderView_);
    fill(tableViewSep_, Qt::gray);
    tableView_ = new QScrollArea(tableHolderView_);
    tableView_->setFrameShape(QFrame::NoFrame);
    tableView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The scroll area must not resize its content: reloadStrip() sets the width of rowsView_ from
    // the number of cards, and that width gives the scroll range.
    tableView_->setWidgetResizable(false);
    fill(tableView_->viewport(), kDarkGrey);
    // Created without a parent because QScrollArea::setWidget() takes ownership of it.
    rowsView_ = new QWidget();
    fill(rowsView_, kDarkGrey);
    tableView_->setWidget(rowsView_);

    dateStrLabel_ = whiteBoldLabel(this, 14);
    dateArrow_ = new QLabel(this);
    dateArrow_->setPixmap(platform::ui::ImageAssets::pixmap("detail_arrow").scaled(18, 18));
    dateButton_ = transparentButton(this);
    connect(dateButton_, &QPushButton::clicked, this, [this] { dateSelectedAction(); });
    layoutPane();
}

// The size is kept because screenResize() falls back on it while the player's holder has no width.
// Qt holds back the resize event of a hidden widget and sends none for an unchanged size, so the
// strip and player are also placed directly here.
void AlertsVC::setHolderSize(QSizeF size) {
    holderSize_ = size;
    if (size.width() > 0) {
        resize(size.toSize());
        placeStrip(size.width(), size.height());
    }
    screenResize();
}

void AlertsVC::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPane();
}

// Derives the whole layout from the current size. With a height of 600 the title takes 0 to 32,
// the strip 32 to 212, the bar 552 to 600, and the player's holder the 340 between. Overlays are
// placed only while they exist. screenResize() comes last because it reads the holder's new size.
void AlertsVC::layoutPane() {
    const int w = width(), h = height();
    titleBar_->setGeometry(0, 0, w, kTitleHeight);
    deviceNameLabel_->setGeometry(26, (kTitleHeight - 25) / 2, std::max(0, w - 26), 25);
    controlView_->setGeometry(0, h - kBarHeight, w, kBarHeight);
    const int top = kTitleHeight + kStripHeight;
    playHolderView_->setGeometry(0, top, w, std::max(0, h - kBarHeight - top));
    const int barCentre = h - kBarHeight / 2;
    // The picker ends 12 px below the bar's centre line: at a height of 600 the centre is 576, so
    // it spans 563 to 588.
    playRateView_->setGeometry(w - 180 - 60, barCentre + 12 - 25, 60, 25);
    placeStrip(w, h);
    updateDateStrLabel();
    if (noAlertView_) {
        noAlertView_->setGeometry(0, 65, w, std::max(0, h - 65));
    }
    if (loadingView_) {
        loadingView_->setGeometry(rect());
    }
    if (dismissBtn_) {
        dismissBtn_->setGeometry(rect());
    }
    if (dateSelector_) {
        dateSelector_->setGeometry(0, 64, w, 100);
    }
    screenResize();
}

void AlertsVC::placeStrip(double w, double /*h*/) {
    // Drawn upright: the band from 32 to 212 pt below the top, the date row in its top 32 pt.
    tableHolderView_->setGeometry(0, kTitleHeight, static_cast<int>(w), kStripHeight);
    const int width = static_cast<int>(w);
    tableHolderView_->findChild<QWidget*>("stripShadow")->setGeometry(0, 0, width, 1);
    tableViewSep_->setGeometry(0, 32, width, 1);
    tableView_->setGeometry(0, 33, width, kStripHeight - 33);
    // The date label, arrow and button are children of the pane, not of the strip, so the strip
    // has to lie beneath them to keep them visible and clickable.
    tableHolderView_->lower();
    titleBar_->raise();
}

// Besides drawing the label this normalises currentDateStr_ in place: "2024-05-07" becomes
// "20240507". Days are compared as plain text with the calendar and with currentDate(), so it must
// run after each assignment of a new day and before the lists are asked for.
void AlertsVC::updateDateStrLabel() {
    currentDateStr_.erase(std::remove(currentDateStr_.begin(), currentDateStr_.end(), '-'),
                          currentDateStr_.end());
    dateStrLabel_->setText(QString::fromStdString(CalenderUtil::dateDescAll(currentDateStr_)));
    // The arrow follows the text and the button spans both. For a text 90 px wide the arrow starts
    // at 26 + 90 + 5 = 121 and ends at 139, as does the button, 26 + 113.
    const int labelWidth = dateStrLabel_->sizeHint().width();
    dateStrLabel_->setGeometry(26, 38, labelWidth, 18);
    dateArrow_->setGeometry(26 + labelWidth + 5, 38, 18, 18);
    dateButton_->setGeometry(26, 38, labelWidth + 23, 18);
    dateStrLabel_->raise();
    dateArrow_->raise();
    dateButton_->raise();
}

// Worked out from the wall clock on each call, so the answer moves on by itself at midnight. It
// reads deviceId_, which must be set first.
std::string AlertsVC::currentDate() const {
    return alertDayText(deviceId_, platform::Clock::wall());
}

bool AlertsVC::istoday(const std::string& day) const {
    return currentDate() == day;
}

// Appends six zero digits to the next day's number: if the next day reads "20240201" the result is
// 20240201000000, which needs 64 bits. The result is 0 when there is no next day or its text is
// not a number.
std::int64_t AlertsVC::nextDayCTime(const std::string& day) {
    const auto next = CalenderUtil::getNextDayDateString(day);
    const auto number = next ? toInt(*next) : std::nullopt;
    return number ? *number * 1000000 : 0;
}

// Tokens start at 1 and only grow. Calling this without sending anything is also useful: it makes
// the replies still on their way stale, as logoutAction() does.
std::uint64_t AlertsVC::nextRequest() {
    return ++requestToken_;
}

// deviceId_ goes first, since the name, currentDate() and the calendar lookup all depend on it. A
// model without a latest alert date opens on today. An open date selector belongs to the former
// camera, so it is closed.
void AlertsVC::loadAlertViewWithCameraID(const AlertSummarModel& model) {
    deviceId_ = model.cameraID.value_or("");
    deviceNameLabel_->setText(QString::fromStdString(alertsDataLink()->getCameraName(deviceId_)));
    const std::string latest = model.latestAlertDate.value_or("");
    currentDateStr_ = latest.empty() ? currentDate() : latest;
    updateDateStrLabel();
    requestAlarmCalendar();
    if (dismissBtn_) {
        dismisDateSelectorAction();
    }
    player_->alertPlayerReset();
}

bool AlertsVC::hasStoredCalendar(const std::string& deviceId) const {
    return calendarMap_.count(deviceId) != 0;
}

// For a past day a stored calendar counts however old it is; only today's expires. The age is
// measured on the monotonic clock, so a change of the system time cannot stretch or cut it. The
// pointer leads into calendarMap_ and must not be kept across an erase or a new reply for the same
// camera.
const std::vector<std::string>* AlertsVC::usableCalendar() const {
    const auto it = calendarMap_.find(deviceId_);
    if (it == calendarMap_.end()) {
        return nullptr;
    }
    // Today may gain its first alert after the calendar was stored.
    if (istoday(currentDateStr_) &&
        platform::Clock::monotonic() - it->second.storedAt >= kTodayCalendarLife) {
        return nullptr;
    }
    return &it->second.days;
}

// First half of a load: the calendar says which days have alerts, and getAlarmList() then fetches
// the shown day if it is among them. A usable stored calendar skips straight to the second half.
void AlertsVC::requestAlarmCalendar() {
    if (usableCalendar()) {
        getAlarmList();
        return;
    }
    showLoadingView();
    const std::uint64_t token = nextRequest();
    const std::string deviceId = deviceId_;
    // The reply may arrive after the pane is destroyed. QPointer then reads as null, so it has to
    // be tested before the token, which lives in the pane.
    QPointer<AlertsVC> self(this);
    alertsDataLink()->getAlarmsCalendar(
        deviceId, [self, token, deviceId](std::optional<std::vector<std::string>> days,
                                          std::optional<std::string> error) {
            // A stale reply leaves before hideLoadingView(), because the loading view on screen
            // may belong to a newer request.
            if (!self || !self->isCurrent(token)) {
                return;
            }
            self->hideLoadingView();
            if (error) {
                self->message(*error);
                return;
            }
            // An empty calendar is not stored, so the next load of this camera asks again.
            if (!days || days->empty()) {
                self->message(CameraLocalizedString("alert_empty_tips"));
                return;
            }
            self->calendarMap_[deviceId] = {*days, platform::Clock::monotonic()};
            if (self->currentDateStr_.empty()) {
                self->currentDateStr_ = self->currentDate();
            }
            if (std::find(days->begin(), days->end(), self->currentDateStr_) != days->end()) {
                self->getAlarmList();
            } else {
                self->message(CameraLocalizedString("alert_empty_tips"));
            }
        });
}

// Second half of a load, also entered directly when a day is picked. A usable calendar without the
// day answers at once, with no request. A stored but expired one is refreshed first. With no
// stored calendar at all the day is simply asked for.
void AlertsVC::getAlarmList() {
    if (player_->isPlaying()) {
        player_->player().pause();
    }
    if (const auto* days = usableCalendar();
        days && std::find(days->begin(), days->end(), currentDateStr_) == days->end()) {
        nextRequest();  // what is still on its way no longer applies
        currentDataSource_.clear();
        reloadStrip();
        message(CameraLocalizedString("alert_empty_tips"));
        showNoAlertView();
        return;
    }
    // No endless round between the two methods: the renewed calendar is stored with the current
    // time and is usable when this runs again. If the renewal fails, the erase leaves nothing
    // stored, and the next day picked is requested without a calendar check.
    if (hasStoredCalendar(deviceId_) && !usableCalendar()) {
        // Today's stored answer is too old: ask for the calendar again first.
        calendarMap_.erase(deviceId_);
        requestAlarmCalendar();
        return;
    }
    // Worked out once, so the two arguments that carry it agree even if midnight passes in
    // between.
    const std::int64_t isToday = istoday(currentDateStr_) ? 1 : 0;
    showLoadingView();
    const std::uint64_t token = nextRequest();
    QPointer<AlertsVC> self(this);
    alertsDataLink()->getAlarmList(
        deviceId_, currentDateStr_, -1, isToday, isToday, nextDayCTime(currentDateStr_),
        [self, token](std::optional<AlarmListModel> list, std::optional<std::string> error) {
            if (!self || !self->isCurrent(token)) {
                return;
            }
            if (error) {
                self->hideLoadingView();
                self->message(*error);
                return;
            }
            // A reply without a list is handled as an empty one.
            const AlarmListModel reply = list.value_or(AlarmListModel{});
            // The orders are needed once per sign-in. After that the list is shown straight away;
            // before that it waits for the second request below, with the loading view still up.
            if (self->ownerOrdersSet_) {
                self->hideLoadingView();
                self->showAlarmList(reply);
                return;
            }
            // A shared camera's orders are its owner's.
            std::string masterUid;
            auto registry = DevicesManager::sharedInstance();
            auto link = registry->cameraInfomation(self->deviceId_)->conDevice();
            if (link && link->isShareDevice()) {
                auto camera = registry->cameraInfo(self->deviceId_);
                if (camera && camera->base && camera->base->masterUid) {
                    masterUid = *camera->base->masterUid;
                }
            }
            // This second request runs under the same token, so switching camera or day in the
            // meantime drops the orders and the waiting list together. masterUid stays empty
            // unless the camera is shared and its owner is known.
            alertsDataLink()->fetchOrderList_ex(
                false, masterUid, CameraUtils::getSupportDevType(self->deviceId_), {"1", "2", "3"},
                [self, token, reply](std::shared_ptr<const OrdersModel> orders,
                                     std::optional<ErrorModel> error) {
                    if (!self || !self->isCurrent(token)) {
                        return;
                    }
                    // Failing orders do not hold back the alerts: the error is shown, then the
                    // list. ownerOrdersSet_ stays false in that case, so the next list tries to
                    // fetch them again.
                    if (error) {
                        self->message(error->eMessage.value_or(""));
                    } else {
                        self->ownerOrders_ = std::move(orders);
                        self->ownerOrdersSet_ = true;
                    }
                    self->hideLoadingView();
                    self->showAlarmList(reply);
                });
        });
}

// A missing and an empty list both bring up the empty overlay. currentDataSource_ has to be filled
// before reloadStrip(), which takes its row count and models from it; alertDataSource_ is only a
// stopover and ends up empty.
void AlertsVC::showAlarmList(const AlarmListModel& list) {
    if (list.alarms && !list.alarms->empty()) {
        hideNoAlertView();
    } else {
        showNoAlertView();
    }
    allAlerts_ = list.alarms.value_or(std::vector<AlarmModel>{});
    // Filter 0: every alert, in the order of the reply.
    alertDataSource_ = allAlerts_;
    currentDataSource_ = alertDataSource_;
    alertDataSource_.clear();
    reloadStrip();
}

// Rebuilds the strip so that cells_[i] shows currentDataSource_[i] at x = i * 200; three alerts
// give a content width of 600. The selection is dropped, so the same row number can be chosen
// again. Cells are deleted at once, so this must not run from inside an event of one of them.
void AlertsVC::reloadStrip() {
    for (AlertDetailCell* cell : cells_) {
        delete cell;
    }
    cells_.clear();
    selectedRow_ = -1;
    const int rows = numberOfRows();
    rowsView_->resize(std::max(1, rows * kRowWidth), kStripHeight - 33 - 2);
    for (int row = 0; row < rows; ++row) {
        auto* cell = new AlertDetailCell(rowsView_);
        cell->move(row * kRowWidth, 0);
        cell->setModel(currentDataSource_[static_cast<size_t>(row)]);
        cell->installEventFilter(this);
        // A mouse release goes to the innermost widget under the pointer, so the children are
        // watched too. Only children that exist by now are covered, which is why this follows
        // setModel().
        for (QWidget* child : cell->findChildren<QWidget*>()) {
            child->installEventFilter(this);
        }
        // Children added to a parent that is already visible stay hidden until shown.
        cell->show();
        cells_.push_back(cell);
    }
}

AlertDetailCell* AlertsVC::cellAt(int row) const {
    return row >= 0 && row < static_cast<int>(cells_.size()) ? cells_[static_cast<size_t>(row)]
                                                             : nullptr;
}

// Turns a release anywhere on a card into a choice of its row. Returning true consumes the event,
// so it does not travel on from a child to the card and arrive here again.
bool AlertsVC::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        for (size_t row = 0; row < cells_.size(); ++row) {
            if (watched == cells_[row] ||
                cells_[row]->isAncestorOf(qobject_cast<QWidget*>(watched))) {
                selectRow(static_cast<int>(row));
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The range check guards the index into currentDataSource_. The early return on the chosen row
// keeps a second click from restarting its clip.
void AlertsVC::selectRow(int row) {
    if (row < 0 || row >= numberOfRows() || row == selectedRow_) {
        return;
    }
    selectedRow_ = row;
    didSelectedModel(currentDataSource_[static_cast<size_t>(row)]);
}

// The former view is removed first, so there is at most one however many requests follow each
// other.
void AlertsVC::showLoadingView() {
    hideLoadingView();
    loadingView_ = new ZQLoadingView(this);
    loadingView_->setGeometry(rect());
    loadingView_->show();
    loadingView_->raise();
}

void AlertsVC::hideLoadingView() {
    delete loadingView_;
    loadingView_ = nullptr;
}

// The overlay is built anew each time and leaves the title and date row free, so another day can
// still be picked.
void AlertsVC::showNoAlertView() {
    hideNoAlertView();
    noAlertView_ = new QWidget(this);
    fill(noAlertView_, Qt::white);
    noAlertView_->setGeometry(0, 65, width(), std::max(0, height() - 65));
    auto* picture = new QLabel(noAlertView_);
    picture->setObjectName("alertEmptyPicture");
    const QPixmap pixmap = platform::ui::ImageAssets::pixmap("alert_empty_");
    picture->setPixmap(pixmap);
    // The size is taken in device-independent pixels, so a high-density picture is centred at its
    // visible size. In a pane of 800 x 600 the overlay is 535 high; a 200 x 150 picture lands at
    // (300, 192) and the text at y = 352.
    const QSize size = pixmap.isNull() ? QSize(0, 0) : pixmap.deviceIndependentSize().toSize();
    const int x = (noAlertView_->width() - size.width()) / 2;
    const int y = (noAlertView_->height() - size.height()) / 2;
    picture->setGeometry(x, y, size.width(), size.height());
    auto* tips =
        new QLabel(QString::fromStdString(CameraLocalizedString("alert_empty_tips")), noAlertView_);
    tips->setObjectName("alertEmptyTips");
    QFont font = tips->font();
    font.setPixelSize(16);
    font.setBold(true);
    tips->setFont(font);
    tips->setAlignment(Qt::AlignCenter);
    tips->setStyleSheet("color: #61727A;");
    tips->setGeometry((noAlertView_->width() - 200) / 2, y + size.height() + 10, 200, 20);
    noAlertView_->show();
    noAlertView_->raise();
    // The player's native window would draw over the overlay.
    player_->hide();
    // An open selector starts at y = 64 and overlaps the overlay, which was just raised above it.
    if (dateSelector_) {
        dateSelector_->raise();
    }
}

void AlertsVC::hideNoAlertView() {
    if (!noAlertView_) {
        return;
    }
    delete noAlertView_;
    noAlertView_ = nullptr;
    // While a cover stands in for the player, the player stays hidden even though the overlay is
    // gone.
    if (!previewImage_) {
        player_->show();
    }
}

void AlertsVC::message(const std::string& text) {
    MLHudAlert::alertWithWindow(window(), 5, text);
}

// ---- the clip player ------------------------------------------------------------------------

void AlertsVC::screenResize() {
    double w = playHolderView_->width();
    double h = playHolderView_->height();
    // Before the holder has a width, its size is worked out from the one given to setHolderSize().
    // If that is not set either, the default QSizeF is negative and nothing is placed.
    if (w <= 0) {
        w = holderSize_.width();
        h = holderSize_.height() - kTitleHeight - kStripHeight - kBarHeight;
    }
    if (w <= 0 || h <= 0) {
        return;
    }
    // Fits a 16:9 frame into the holder and centres it. An 800 x 340 holder is wider than that, so
    // the height decides: 604 x 340 at x = 98. In 800 x 500 the width decides: 800 x 450 at y =
    // 25. The tracking area is in the player's own coordinates and so starts at 0, 0.
    const float ratio = 1.7777778f;
    QRect frame;
    if (w / h >= ratio) {
        const int pw = static_cast<int>(h * ratio);
        frame = QRect(static_cast<int>((w - pw) / 2), 0, pw, static_cast<int>(h));
        player_->updateTrackingArea(QRect(0, 0, pw, static_cast<int>(h)));
    } else {
        const int ph = static_cast<int>(0.5625 * w);
        frame = QRect(0, static_cast<int>((h - ph) / 2), static_cast<int>(w), ph);
        player_->updateTrackingArea(QRect(0, 0, static_cast<int>(w), ph));
    }
    player_->setGeometry(frame);
    if (previewImage_) {
        // The cover is a child of the pane and the player a child of the holder, so the holder's
        // position is added.
        previewImage_->setGeometry(frame.translated(playHolderView_->pos()));
    }
}

std::string AlertsVC::coverImageUrl(const std::optional<std::vector<AlarmSummaryModel>>& images) {
    // The leading :: picks the free function; without it the name would resolve to this member,
    // which would call itself.
    return ::coverImageUrl(images);
}

bool AlertsVC::currentDateIsVaildDate() const {
    auto link = alertsDataLink();
    // A kind that cannot be read as a number counts as 1, so the plan and the day then decide.
    if (toInt(link->cameraType(deviceId_)).value_or(1) != 1) {
        return true;
    }
    if (link->CameraPlanIsVaild(deviceId_)) {
        return true;
    }
    // Today and yesterday in the shown camera's zone.
    const auto now = platform::Clock::wall();
    // The offset comes in minutes and is needed in seconds: 330 minutes become 19800.
    const int offsetSeconds = static_cast<int>(alertCameraOffsetMinutes(deviceId_) * 60);
    const std::string today = alertDayText(deviceId_, now);
    const std::string yesterday =
        alertDayText(deviceId_, ZQDateFormatter::addDays(now, -1, offsetSeconds));
    return currentDateStr_ == today || currentDateStr_ == yesterday;
}

// Shows either the clip or the cover, never both. For a clip the cover is deleted before the
// player appears. previewImage_ also serves as the flag that hideNoAlertView() and screenResize()
// read.
void AlertsVC::didSelectedModel(const AlarmModel& model) {
    curAlarmModel_ = model;
    const auto clip = model.videoUrl();
    if (currentDateIsVaildDate() && clip && !clip->empty()) {
        delete previewImage_;
        previewImage_ = nullptr;
        // With the empty overlay up the player stays hidden; hideNoAlertView() brings it back.
        if (!noAlertView_) {
            player_->show();
        }
        player_->playWithUrl(*clip);
        return;
    }
    // The cover takes the player's place (also for a card without a clip).
    if (!previewImage_) {
        previewImage_ = new QLabel(this);
        previewImage_->setAlignment(Qt::AlignCenter);
        fill(previewImage_, QColor(0x33, 0x33, 0x33));
        previewImage_->setGeometry(player_->geometry().translated(playHolderView_->pos()));
        previewImage_->show();
    }
    // Hiding the widget does not stop playback, so a running clip is paused first.
    if (player_->isPlaying()) {
        player_->player().pause();
    }
    player_->hide();
    AlertImageCache::shared().setImage(previewImage_, coverImageUrl(model.images),
                                       platform::ui::ImageAssets::image("default_image_"),
                                       Qt::KeepAspectRatio);
}

// Drops the first character and reads the rest as the rate, so "x1.5" gives 1.5. A text of one
// character or without a number changes nothing, and the picker shows the new text only once the
// rate is set.
void AlertsVC::playRate(const std::string& text) {
    const auto rate = text.size() > 1 ? toFloat(text.substr(1)) : std::nullopt;
    if (!rate) {
        return;
    }
    player_->player().setRate(*rate);
    playRateView_->loadResolution(text);
}

// Acts only on a playing or paused clip; in other states neither the player nor the icon changes.
void AlertsVC::BottomControlViewPlayAction() {
    if (player_->isPlaying() || player_->player().state() == VLCMediaPlayerState::paused) {
        player_->PlayerPause();
        controlView_->updateIconAtIndex(2);
    }
}

void AlertsVC::BottomControlViewSnapAction() {
    if (!player_->isPlaying()) {
        message(CameraLocalizedString("play_msg_not_play"));
        return;
    }
    auto profile = UserProfileManager::shareInstance();
    // The folder belongs to the signed-in profile. Without one the path is empty, and the snapshot
    // is given up before "/" would turn it into the root folder.
    const std::string folder = profile ? profile->cameraSnapPath() : std::string();
    if (folder.empty()) {
        DLog("no snapshot folder: nobody is signed in");
        return;
    }
    player_->saveSnnapShotPath(folder + "/", 0, 0);
}

void AlertsVC::BottomControlViewMuteAction() {
    if (!player_->isPlaying()) {
        message(CameraLocalizedString("play_msg_not_play"));
        return;
    }
    // The new state is the reverse of the player's own, so no second mute flag has to be kept in
    // step. The icon is updated only when the state was really changed.
    player_->player().setMuted(!player_->player().isMuted());
    controlView_->updateIconAtIndex(0);
}

// The pane does not switch to full screen itself: the owner does so in fullAction_ and refreshes
// the icon through updateFullscreenIcon().
void AlertsVC::BottomControlViewFullScreenAction() {
    if (fullAction_) {
        fullAction_();
    }
}

void AlertsVC::updateFullscreenIcon() {
    controlView_->updateAlertIconAtIndex(3);
}

void AlertsVC::VideoPlayerEventVideoStart() {
    controlView_->pauseIcon();
}

void AlertsVC::VideoPlayerEventVideoStoped() {
    controlView_->playIcon();
}

void AlertsVC::VideoPlayerEventRetryAction() {
    player_->replayCurrentURL();
}

bool AlertsVC::playerIsplaying() const {
    return player_->isPlaying();
}

void AlertsVC::playerStopPlaying() {
    player_->PlayerStop();
}

void AlertsVC::stopPlay() {
    player_->PlayerStop();
}

// The token moves on first, so that no pending reply can refill what is cleared here. The data
// source is emptied before reloadStrip(), which then builds no cards. Resetting ownerOrdersSet_
// makes the next account's first list fetch its own orders.
void AlertsVC::logoutAction() {
    nextRequest();  // replies for the old account are dropped
    hideLoadingView();
    currentDataSource_.clear();
    reloadStrip();
    calendarMap_.clear();
    ownerOrders_.reset();
    ownerOrdersSet_ = false;
    AlertImageCache::shared().clear();
}

// ---- the date strip -------------------------------------------------------------------------

void AlertsVC::dateSelectedAction() {
    // dismissBtn_ doubles as the sign that the selector is open, so a second click does not build
    // another pair.
    if (dismissBtn_) {
        return;
    }
    // An invisible button over the whole pane catches clicks outside the selector and closes it.
    // It has to be raised before the selector, or it would cover the days.
    dismissBtn_ = transparentButton(this);
    dismissBtn_->setGeometry(rect());
    connect(dismissBtn_, &QPushButton::clicked, this, [this] { dismisDateSelectorAction(); });
    dismissBtn_->show();
    dismissBtn_->raise();

    // The calendar is taken whatever its age, unlike in usableCalendar(); with none stored the
    // selector gets no list of days.
    const auto it = calendarMap_.find(deviceId_);
    std::optional<std::vector<std::string>> days;
    if (it != calendarMap_.end()) {
        days = it->second.days;
    }
    dateSelector_ = new AlertDateSelector(days, deviceId_, this);
    dateSelector_->setGeometry(0, 64, width(), 100);
    dateSelector_->setSelectedDate(currentDateStr_);
    dateSelector_->setDidTap([this](const std::string& day) { selectorDidsel(day); });
    dateSelector_->show();
    dateSelector_->raise();
}

// Runs from inside the button's click or the selector's own callback, so both are released with
// deleteLater(); deleting them here would destroy the sender while its handler is running. The
// pointers are cleared at once, so the rest of the pane sees the selector as closed. With nothing
// open it does nothing.
void AlertsVC::dismisDateSelectorAction() {
    if (dateSelector_) {
        dateSelector_->hide();
        dateSelector_->deleteLater();
        dateSelector_ = nullptr;
    }
    if (dismissBtn_) {
        dismissBtn_->hide();
        dismissBtn_->deleteLater();
        dismissBtn_ = nullptr;
    }
}

// The day may be a reference into the selector; it stays readable after the dismissal because
// deleteLater() waits for the event loop. The label update must come before getAlarmList(), since
// it strips the dashes the calendar lookup would trip over.
void AlertsVC::selectorDidsel(const std::string& day) {
    dismisDateSelectorAction();
    currentDateStr_ = day;
    updateDateStrLabel();
    getAlarmList();
}
