#include "desktop/ui/AlertEditView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "desktop/texts/l10n.h"
#include "desktop/ui/AlertLiveController.h"
#include "desktop/ui/AlertPicture.h"
#include "desktop/ui/AlertPlayView.h"
#include "desktop/ui/Design.h"
#include "desktop/ui/date_util.h"
#include "platform/ui/ImageAssets.h"

namespace nimbrel {

namespace {

// One alert of the grid: picture, time, kind, and its selection mark.
class EditItem : public QWidget {
  public:
    EditItem(AlertLiveController* live, int index, const AlertLiveController::AlarmPtr& alarm,
             QWidget* parent)
        : QWidget(parent), live_(live), index_(index) {
        setObjectName("alertEditItem");
        setProperty("index", index);
        setProperty("cts", QString::fromStdString(alarm->cts));
        setMinimumWidth(Design::w(140));
        setCursor(Qt::PointingHandCursor);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        auto* picture = new AlertPicture(this);
        picture->setUrl(AlertPicture::firstImageUrl(*alarm));
        column->addWidget(picture, 2);
        auto* row = new QHBoxLayout;
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* time = new QLabel(
            QString::fromStdString(date_util::formatCtimeMonthDayTime(alarm->ctime).value_or("")),
            this);
        time->setFont(Design::font(9, QFont::Bold));
        texts->addWidget(time);
        auto* kind = new QLabel(QString::fromStdString(AlertPlayView::getAlarmType(*alarm)), this);
        kind->setObjectName("alertKind");
        kind->setFont(Design::font(8));
        texts->addWidget(kind);
        if (alarm->isHuman()) {
            auto* human = new QLabel(QString::fromStdString(S::current().alert_humanoid()), this);
            human->setObjectName("alertKindSecond");
            human->setFont(Design::font(7));
            human->setStyleSheet("color: #9E9E9E;");
            texts->addWidget(human);
        }
        row->addLayout(texts, 1);
        mark_ = new QLabel(this);
        mark_->setObjectName("alertSelectMark");
        mark_->setFixedSize(Design::r(24), Design::r(24));
        row->addWidget(mark_, 0, Qt::AlignTop);
        column->addLayout(row, 1);
        std::weak_ptr<Alarms> weak = alarm;
        auto apply = [this](bool selected) {
            setProperty("selected", selected);
            const QPixmap icon = platform::ui::ImageAssets::pixmap(
                selected ? "ostrevanlive/ic_selected" : "ostrevanlive/ic_unselected");
            if (icon.isNull()) {
                mark_->setText(selected ? "\u2611" : "\u2610");
            } else {
                mark_->setPixmap(
                    icon.scaled(mark_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
            }
        };
        apply(alarm->selected.get());
        const int id = alarm->selected.watch(apply);
        connect(this, &QObject::destroyed, [weak, id] {
            if (auto record = weak.lock()) {
                record->selected.unwatch(id);
            }
        });
    }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            live_->select(index_);
        }
    }

  private:
    AlertLiveController* live_;
    int index_;
    QLabel* mark_;
};

}  // namespace

AlertEditView::AlertEditView(AlertLiveController* live, QWidget* parent)
    : QWidget(parent), live_(live) {
    setObjectName("alertEditView");
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    grid_ = new QWidget;
    grid_->setObjectName("alertEditGrid");
    cells_ = new QGridLayout(grid_);
    cells_->setContentsMargins(Design::w(24), Design::h(8), Design::w(24), Design::h(8));
    cells_->setHorizontalSpacing(Design::w(24));
    cells_->setVerticalSpacing(Design::h(12));
    cells_->setAlignment(Qt::AlignTop);
    scroll_ = new QScrollArea(this);
    scroll_->setWidget(grid_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    column->addWidget(scroll_, 1);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(Design::h(48));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(Design::w(24), 0, Design::w(24), 0);
    row->setSpacing(Design::w(24));
    auto* selectAll = new QPushButton(QString::fromStdString(S::current().me_select_all()), bar);
    selectAll->setObjectName("alertSelectAll");
    selectAll->setFlat(true);
    row->addWidget(selectAll);
    row->addStretch();
    auto* download = new QToolButton(bar);
    download->setObjectName("alertDownload");
    download->setText(QString::fromStdString(S::current().play_title_download()));
    download->setIcon(platform::ui::ImageAssets::icon("ostrevanlive/ic_download_white"));
    auto* remove = new QToolButton(bar);
    remove->setObjectName("alertDelete");
    remove->setText(QString::fromStdString(S::current().play_title_delete()));
    remove->setIcon(platform::ui::ImageAssets::icon("ostrevanlive/ic_delete_white"));
    row->addWidget(download);
    row->addWidget(remove);
    column->addWidget(bar);
    connect(selectAll, &QPushButton::clicked, this, [this] { live_->selectAll(); });
    connect(download, &QToolButton::clicked, this, [this] { live_->downloadAlert(); });
    connect(remove, &QToolButton::clicked, this, [this] { live_->deleteAlert(); });

    bindLive(this, live_->showList, live_->life,
             [this](const std::vector<AlertLiveController::AlarmPtr>&) { rebuild(); });
}

void AlertEditView::rebuild() {
    for (QWidget* item : items_) {
        delete item;
    }
    items_.clear();
    const auto& shown = live_->showList.get();
    for (size_t i = 0; i < shown.size(); ++i) {
        auto* item = new EditItem(live_, static_cast<int>(i), shown[i], grid_);
        // Four columns, each cell 8:7.
        item->setFixedHeight(static_cast<int>(Design::w(140) / 1.1428571428571428));
        cells_->addWidget(item, static_cast<int>(i / 4), static_cast<int>(i % 4));
        items_.push_back(item);
    }
}

}  // namespace nimbrel
