/*
 * Builds the alerts tab as two halves, a list of surveyed devices and the alert pane of the
 * selected one, and keeps both in step with an AlertController. The first show event runs build(),
 * which lays out the widgets and binds them to the controller's values. From then on data flows
 * one way: a click on a row just writes selectIndex, and the bound handlers recolour the rows and
 * queue refreshRight(). That step compares the selected device with the one on show, then keeps
 * the pane, replaces it or shows the empty view.
 */
#include "desktop/ui/AlertView.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "desktop/texts/l10n.h"
#include "desktop/ui/AlertController.h"
#include "desktop/ui/AlertLiveController.h"
#include "desktop/ui/AlertLiveView.h"
#include "desktop/ui/AlertPicture.h"
#include "desktop/ui/Design.h"
#include "desktop/ui/EmptyView.h"
#include "desktop/ui/HomeController.h"
#include "desktop/ui/LazyRows.h"
#include "desktop/ui/MyContextMenuCard.h"
#include "desktop/ui/TabStatus.h"
#include "desktop/ui/date_util.h"

namespace nimbrel {

namespace {

// The number is read as alpha, red, green, blue: alpha 0x4C is 76 of 255, about 30 percent, so the
// picture stays visible under the veil.
const QColor kPlayingVeil = QColor::fromRgba(0x4C263238u);

// One survey entry: the latest alert's picture, the device name and the alert's time.
class SurveyItem : public QWidget {
  public:
    // The index is the entry's position in alarmList when the row is made, so a row is valid only
    // until that list changes; the list binding then resets the rows.
    SurveyItem(AlertController* controller, int index, const Alarms& alarm, QWidget* parent)
        : QWidget(parent), controller_(controller), index_(index) {
        setObjectName("alertSurveyItem");
        setProperty("index", index);
        setFixedHeight(Design::h(132));
        setCursor(Qt::PointingHandCursor);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(Design::w(8), Design::h(4), Design::w(8), Design::h(4));
        column->setSpacing(Design::h(2));
        picture_ = new AlertPicture(this);
        picture_->setFixedSize(Design::w(204), Design::h(88));
        picture_->setUrl(AlertPicture::firstImageUrl(alarm));
        column->addWidget(picture_);
        name_ = new QLabel(QString::fromStdString(AlertController::deviceName(alarm.did)), this);
        name_->setObjectName("alertSurveyName");
        name_->setFont(Design::font(11, QFont::Bold));
        column->addWidget(name_);
        auto* time = new QLabel(
            QString::fromStdString(date_util::formatCtime(alarm.ctime).value_or("")), this);
        time->setObjectName("alertSurveyTime");
        time->setFont(Design::font(9));
        column->addWidget(time);
    }

    // Both states set the veil and the colour in full, so a row can be switched either way any
    // number of times.
    void setSelected(bool selected) {
        setProperty("selected", selected);
        picture_->setVeil(selected ? kPlayingVeil : QColor(Qt::transparent));
        name_->setStyleSheet(selected ? QString("color: %1;").arg(theme::kGreen.name())
                                      : QString("color: black;"));
    }

  protected:
    // The row does not mark itself: it writes the index, and the binding on selectIndex repaints
    // this row and the one selected before.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            controller_->selectIndex.set(index_);
        }
    }

  private:
    AlertController* controller_;
    int index_;
    AlertPicture* picture_;
    QLabel* name_;
};

}  // namespace

void AlertView::install() {
    HomeTabs::setPageFactory(HomeTabs::kAlert,
                             [](QWidget* parent) { return new AlertView(parent); });
}

AlertView::AlertView(QWidget* parent) : QWidget(parent) {
    setObjectName("alertView");
}

void AlertView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The controller, and with it the first survey request, comes with the first visit.
    if (!controller_) {
        build();
    }
}

void AlertView::build() {
    controller_ = Controllers::put<AlertController>();
    AlertController* controller = controller_;
    const auto life = controller->life;

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    left_ = new QWidget(this);
    left_->setObjectName("alertSurvey");
    left_->setFixedWidth(Design::w(220));
    left_->setAutoFillBackground(true);
    QPalette white = left_->palette();
    white.setColor(QPalette::Window, Qt::white);
    left_->setPalette(white);
    auto* column = new QVBoxLayout(left_);
    column->setContentsMargins(0, Design::h(8), 0, 0);
    count_ = new QLabel(left_);
    count_->setObjectName("alertSummaryCount");
    count_->setFont(Design::font(11, QFont::Bold));
    count_->setAlignment(Qt::AlignCenter);
    column->addWidget(count_);
    loading_ = new QLabel("\u25CC", left_);
    loading_->setObjectName("alertSurveyLoading");
    loading_->setAlignment(Qt::AlignHCenter);
    loading_->setStyleSheet(QString("color: %1;").arg(theme::kGreen.name()));
    column->addWidget(loading_);
    // Made without a parent because setWidget() below hands its ownership to the scroll area.
    list_ = new QWidget;
    list_->setObjectName("alertSurveyList");
    rows_ = new QVBoxLayout(list_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->addStretch();
    scroll_ = new QScrollArea(left_);
    scroll_->setWidget(list_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(scroll_, 1);
    rowsMade_ = new LazyRows(scroll_, rows_, Qt::Vertical);
    row->addWidget(left_);

    right_ = new QWidget(this);
    right_->setObjectName("alertRight");
    rightLayout_ = new QVBoxLayout(right_);
    rightLayout_->setContentsMargins(0, 0, 0, 0);
    row->addWidget(right_, 1);

    bindLive(this, controller->loading, life, [this](bool busy) { loading_->setVisible(busy); });
    // The right side is checked on a new list too, since the same index may now hold another
    // device.
    bindLive(this, controller->alarmList, life, [this](const std::vector<Alarms>&) {
        showCount();
        _buildAlarmList();
        scheduleRight();
    });
    bindLive(this, controller->surveyFailure, life, [this](const std::string&) { showCount(); });
    bindLive(this, controller->selectIndex, life, [this](int) {
        // The pane of the entry before is gone (its controller closed before this runs).
        delete pane_;
        // Must be cleared together with the delete: the queued refreshRight() tests and deletes
        // pane_ again, which a stale pointer would turn into a double delete.
        pane_ = nullptr;
        paneDevice_.clear();
        markSelected();
        scheduleRight();
    });
    AlertController::followFullScreen(this, [this](bool full) { left_->setVisible(!full); });
    // Called directly so that the right half is filled before build() returns; a refresh queued
    // meanwhile finds the same device and leaves the pane alone.
    refreshRight();
}

// The count line: the number of entries, or the failure of the last survey, so a survey that
// failed never reads as "0 device(s) recorded alert clips".
void AlertView::showCount() {
    const std::string& failure = controller_->surveyFailure.get();
    count_->setText(QString::fromStdString(
        failure.empty() ? S::current().alert_summary_count(
                              static_cast<std::int64_t>(controller_->alarmList.size()))
                        : failure));
}

// One row for each entry, made as the list scrolls (a survey can be long).
void AlertView::_buildAlarmList() {
    const auto& list = controller_->alarmList.get();
    // Rows are made later, while scrolling, so the function reads the list afresh on each call
    // instead of holding a reference from now.
    rowsMade_->reset(static_cast<int>(list.size()), [this](int i) {
        const auto& entries = controller_->alarmList.get();
        auto* item = new SurveyItem(controller_, i, entries[static_cast<size_t>(i)], list_);
        // A row made after the last selection change was not reached by markSelected(), so it
        // takes its state here.
        item->setSelected(i == controller_->selectIndex.get());
        return item;
    });
    markSelected();
}

void AlertView::markSelected() {
    const int selected = controller_->selectIndex.get();
    // Visits just the rows made so far. The cast holds because the function given to reset() makes
    // nothing but SurveyItem.
    rowsMade_->forEachMade([selected](int index, QWidget* row) {
        static_cast<SurveyItem*>(row)->setSelected(index == selected);
    });
}

// Folds several changes into one refresh: if the list and the index change in the same turn, the
// first call starts the timer, the second returns at the flag, and the single refresh sees both
// new values.
void AlertView::scheduleRight() {
    if (refreshQueued_) {
        return;
    }
    refreshQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so a change raised while it runs can queue another.
        refreshQueued_ = false;
        refreshRight();
    });
}

void AlertView::refreshRight() {
    const Alarms* entry = controller_->selected();
    // No selection, a missing device id and an empty one all lead to the empty view, which is made
    // once and afterwards just hidden and shown.
    if (entry == nullptr || !entry->did || entry->did->empty()) {
        delete pane_;
        pane_ = nullptr;
        paneDevice_.clear();
        if (!empty_) {
            empty_ = new EmptyView(S::current().alert_empty_tips(), right_);
            rightLayout_->addWidget(empty_);
        }
        empty_->show();
        return;
    }
    if (empty_) {
        empty_->hide();
    }
    // A new survey with the same device at the index keeps the running pane; with "A" on show, "A"
    // returns here and "B" goes on to replace it.
    if (pane_ && paneDevice_ == *entry->did) {
        return;
    }
    delete pane_;
    pane_ = nullptr;
    // Another device now stands at the selected index: its pane starts afresh.
    if (auto* live = Controllers::find<AlertLiveController>();
        live && live->deviceId != *entry->did) {
        // Comes after the old pane is deleted and before the new one is made; a controller already
        // set to this device stays registered.
        Controllers::remove<AlertLiveController>();
    }
    pane_ = new AlertLiveView(*entry->did, entry->cdate, right_);
    // A copy of the id, so the next comparison still works after the list is replaced.
    paneDevice_ = *entry->did;
    rightLayout_->addWidget(pane_);
    pane_->show();
}

void AlertView::contextMenuEvent(QContextMenuEvent* event) {
    // The controller test comes first because left_ is null until build() has run. The event
    // position and left_'s geometry share this widget's coordinates.
    if (!controller_ || !left_->geometry().contains(event->pos())) {
        return QWidget::contextMenuEvent(event);
    }
    AlertController* controller = controller_;
    auto* menu =
        new MyContextMenuCard({{"refresh", [controller] { controller->initAlertSurver(); }}}, this);
    // Each right click makes a new menu, so it is freed on closing instead of piling up under this
    // view.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

}  // namespace nimbrel
