/*
 * Shows the alerts of AlertLiveController as a grid of selectable cells above a bar of actions.
 * The view keeps no selection of its own: a click goes to the controller, which flips the flag in
 * the alert's record, and the cell repaints its mark because it watches that flag. Changes of
 * showList or edit lead to rebuild(), which gives LazyRows a row count and makeRow() as the maker.
 * A change of the viewport's size leads to fitCells(), which works out the row height anew.
 */
#include "desktop/ui/AlertEditView.h"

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
#include "desktop/ui/LazyRows.h"
#include "desktop/ui/date_util.h"
#include "platform/ui/ImageAssets.h"

namespace nimbrel {

namespace {

constexpr int kColumns = 4;
constexpr double kCellAspect = 1.1428571428571428;  // width to height, 8:7
const QColor kBarGround(0x2B, 0x2B, 0x2B);

// One alert of the grid: picture, time, kind, and its selection mark.
class EditItem : public QWidget {
  public:
    // The cell reads the picture, time and kind once, here; the selection mark is the only part
    // that follows the record afterwards. A time that cannot be formatted leaves its label blank.
    EditItem(AlertLiveController* live, int index, const AlertLiveController::AlarmPtr& alarm,
             QWidget* parent)
        : QWidget(parent), live_(live), index_(index) {
        setObjectName("alertEditItem");
        setProperty("index", index);
        setProperty("cts", QString::fromStdString(alarm->cts));
        // The grid gives each cell a quarter of its width: a narrow pane narrows the cells.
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
        // A person seen is an extra line below the kind, since alarmKindText() never names an
        // alarm by that kind.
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
        // The cell holds its record weakly: a new list may free the record while the cell still
        // stands. In that case the watch went with it and there is nothing to unwatch.
        std::weak_ptr<Alarms> weak = alarm;
        auto apply = [this](bool selected) {
            setProperty("selected", selected);
            const QPixmap icon = platform::ui::ImageAssets::pixmap(
                selected ? "ostrevanlive/ic_selected" : "ostrevanlive/ic_unselected");
            // Without the image the mark falls back to a ticked or empty box character, so the
            // selection stays visible.
            if (icon.isNull()) {
                mark_->setText(selected ? "\u2611" : "\u2610");
            } else {
                mark_->setPixmap(
                    icon.scaled(mark_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
            }
        };
        // Paints the present state first, so a cell made again after scrolling shows the mark its
        // record already has; the watch then brings the later changes.
        apply(alarm->selected.get());
        const int id = alarm->selected.watch(apply);
        // destroyed is emitted from QObject's destructor, when the EditItem part is already gone,
        // so the handler works on captured copies and must not use this. Without the unwatch the
        // record would go on calling apply on a deleted cell.
        connect(this, &QObject::destroyed, [weak, id] {
            if (auto record = weak.lock()) {
                record->selected.unwatch(id);
            }
        });
    }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Only the left button counts. The mark is not touched here; it changes through the watch
        // once select() has flipped the flag.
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
    rows_ = new QVBoxLayout(grid_);
    rows_->setContentsMargins(Design::w(24), Design::h(8), Design::w(24), Design::h(8));
    rows_->setSpacing(Design::h(12));
    rows_->addStretch();
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("alertEditScroll");
    // The scroll area takes ownership of grid_, which was made without a parent. With a resizable
    // widget the grid follows the viewport's width, on which cellHeight() relies.
    scroll_->setWidget(grid_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The grid wraps into rows and scrolls up and down only.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The filter sits on the viewport rather than on this view, because the viewport's width is
    // what the cells share.
    scroll_->viewport()->installEventFilter(this);
    rowsMade_ = new LazyRows(scroll_, rows_, Qt::Vertical);
    column->addWidget(scroll_, 1);

    // A dark bar, as the player's, so its white icons read as the live controls they are.
    auto* bar = new QWidget(this);
    bar->setObjectName("alertEditBar");
    bar->setFixedHeight(Design::h(48));
    bar->setAutoFillBackground(true);
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::Window, kBarGround);
    bar->setPalette(barPalette);
    bar->setStyleSheet("QPushButton, QToolButton { color: white; border: none; }");
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(Design::w(24), 0, Design::w(24), 0);
    row->setSpacing(Design::w(24));
    auto* selectAll = new QPushButton(QString::fromStdString(S::current().me_select_all()), bar);
    selectAll->setObjectName("alertSelectAll");
    selectAll->setFlat(true);
    row->addWidget(selectAll);
    row->addStretch();
    auto barButton = [bar](const char* name, const std::string& label, const char* image) {
        auto* button = new QToolButton(bar);
        button->setObjectName(name);
        button->setText(QString::fromStdString(label));
        button->setToolTip(button->text());
        button->setIcon(platform::ui::ImageAssets::icon(image));
        button->setIconSize(QSize(Design::r(24), Design::r(24)));
        button->setCursor(Qt::PointingHandCursor);
        return button;
    };
    auto* download = barButton("alertDownload", S::current().play_title_download(),
                               "ostrevanlive/ic_download_white");
    auto* remove =
        barButton("alertDelete", S::current().play_title_delete(), "ostrevanlive/ic_delete_white");
    row->addWidget(download);
    row->addWidget(remove);
    column->addWidget(bar);
    connect(selectAll, &QPushButton::clicked, this, [this] { live_->selectAll(); });
    connect(download, &QToolButton::clicked, this, [this] { live_->downloadAlert(); });
    connect(remove, &QToolButton::clicked, this, [this] { live_->deleteAlert(); });

    // Outside edit mode nothing of the grid is made; leaving it deletes the cells.
    bindLive(this, live_->showList, live_->life,
             [this](const std::vector<AlertLiveController::AlarmPtr>&) { rebuild(); });
    // rebuild() ignores the value handed over and reads edit and showList itself, so both bindings
    // can lead to the same result in whatever order they fire.
    bindLive(this, live_->edit, live_->life, [this](bool) { rebuild(); });
}

void AlertEditView::rebuild() {
    const int count = live_->edit.get() ? static_cast<int>(live_->showList.size()) : 0;
    // Rounds up to whole rows: 10 alerts give (10 + 3) / 4 = 3 rows, and 0 alerts, as outside edit
    // mode, give 3 / 4 = 0.
    rowsMade_->reset((count + kColumns - 1) / kColumns, [this](int row) { return makeRow(row); });
}

// One row of the grid: four cells sharing its width (empty places keep the last row's cells
// a quarter wide).
QWidget* AlertEditView::makeRow(int row) {
    const auto& shown = live_->showList.get();
    auto* line = new QWidget(grid_);
    line->setObjectName("alertEditRow");
    // Rows made later, while scrolling, need the present height from the start, since fitCells()
    // reaches only the rows that exist when it runs.
    line->setFixedHeight(cellHeight());
    auto* cells = new QHBoxLayout(line);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(Design::w(24));
    for (int c = 0; c < kColumns; ++c) {
        // Row 2, column 1 is alert 9. With 10 alerts, columns 2 and 3 of that row give 10 and 11,
        // which are past the end and become empty widgets.
        const size_t index = static_cast<size_t>(row * kColumns + c);
        QWidget* cell = index < shown.size()
                            ? new EditItem(live_, static_cast<int>(index), shown[index], line)
                            : new QWidget(line);
        // Ignored drops the cell's own width hint, so a long text or a large picture cannot upset
        // the equal quarters that the stretch of 1 gives.
        cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
        cells->addWidget(cell, 1);
    }
    return line;
}

bool AlertEditView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) {
        fitCells();
    }
    return QWidget::eventFilter(watched, event);
}

// Takes the side margins and the three gaps off the viewport's width. If Design::w(24) comes to
// 24, a width of 1000 leaves 1000 - 48 - 72 = 880, so a cell is 220 wide and 192 high. A viewport
// still too narrow gives a height of 1, never 0 or less.
int AlertEditView::cellHeight() const {
    const QMargins margins = rows_->contentsMargins();
    const int free = scroll_->viewport()->width() - margins.left() - margins.right() -
                     (kColumns - 1) * Design::w(24);
    return std::max(1, static_cast<int>(std::max(free / kColumns, 1) / kCellAspect));
}

void AlertEditView::fitCells() {
    const int height = cellHeight();
    // The heights are set before relayout(), so that it works with the new ones.
    rowsMade_->forEachMade([height](int, QWidget* row) { row->setFixedHeight(height); });
    rowsMade_->relayout();
}

}  // namespace nimbrel
