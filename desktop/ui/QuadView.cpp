/*
 * Builds the quad tab: a list of groups on the left, a two-by-two page of camera tiles on the
 * right, and the dialog that edits a group. The views hold no group data that decides anything:
 * clicks go to the controllers, and bound values bring the result back as rebuilt cards and a
 * redrawn page. A redraw asks the controller for each slot's tile, keeps a tile that still has the
 * same controller, and puts a clickable placeholder where none may open. The editor works on a
 * controller registered under one fixed tag, and after a successful write it tells the tab to load
 * its list again.
 */
#include "desktop/ui/QuadView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "desktop/core/AppSession.h"
#include "desktop/texts/l10n.h"
#include "desktop/ui/Artwork.h"
#include "desktop/ui/Bind.h"
#include "desktop/ui/Design.h"
#include "desktop/ui/EmptyView.h"
#include "desktop/ui/FloatingLabel.h"
#include "desktop/ui/LiveWidgets.h"
#include "desktop/ui/PlayingMark.h"
#include "desktop/ui/PreviewImages.h"
#include "desktop/ui/QuadController.h"

namespace nimbrel {

namespace {

const QColor kDarkGrey(0x2B, 0x2B, 0x2B);

// The bytes are read as UTF-8, which is what QString::fromStdString expects, so group names and
// aliases keep their non-Latin letters.
QString text(const std::string& s) {
    return QString::fromStdString(s);
}

// A plain child QWidget does not paint its own background, so the palette colour would stay
// invisible without autoFillBackground.
void fillBackground(QWidget* widget, const QColor& colour) {
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
}

// A widget that runs `onClick` when clicked.
class Clickable : public QFrame {
  public:
    explicit Clickable(QWidget* parent) : QFrame(parent) { setCursor(Qt::PointingHandCursor); }
    std::function<void()> onClick;

  protected:
    // The click counts at release, and only if the pointer is still inside: pressing, dragging out
    // and letting go cancels it. Nothing touches the widget after `onClick`, because the handler
    // may replace the list this widget belongs to.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            onClick) {
            onClick();
        }
    }
};

// The cover of a group: the four slots' pictures, the placeholder where there is none.
class GroupCover : public QWidget {
  public:
    // Keeps its own copy of the group, since the controller may replace its list while this cover
    // still waits to be deleted.
    GroupCover(const QuadInfos& group, bool selected, QWidget* parent)
        : QWidget(parent), group_(group), selected_(selected) {
        // Mouse events fall through to the card underneath, whose `onClick` selects the group.
        // Otherwise the cover would take up most of the card's clickable area.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        if (selected_) {
            playing_ = new PlayingMark(this);
        }
        for (int slot = 0; slot < 4; ++slot) {
            // A slot without an entry, or with a camera the session does not know, keeps its null
            // image and is drawn as the placeholder.
            if (auto id = slotCamera(slot)) {
                if (auto info = AppSession::findDeviceInfo(*id);
                    info && info->info && info->info->base) {
                    // `slot` is captured by value because the picture may arrive after the loop
                    // has moved on. Each arrival fills its own cell and asks for a repaint, so
                    // pictures can come in any order.
                    PreviewImages::load(info->info->base->snapshotUrl.value_or(""), this,
                                        [this, slot](QImage image) {
                                            pictures_[static_cast<size_t>(slot)] = std::move(image);
                                            update();
                                        });
                }
            }
        }
    }

  protected:
    // The mark is not in a layout, so it has to be centred again at each resize. It is null on a
    // cover that is not selected.
    void resizeEvent(QResizeEvent*) override {
        if (playing_)
            playing_->centreIn(rect());
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        for (int slot = 0; slot < 4; ++slot) {
            // Slots run left to right, then down. On a cover of 204 by 88, slot 3 starts at x = 1
            // * 204 / 2 = 102 and y = 1 * 88 / 2 = 44 and measures 102 by 44. The inset of one
            // pixel on each side then leaves 100 by 42, with a two-pixel gap between neighbours.
            const QRect cell((slot % 2) * width() / 2, (slot / 2) * height() / 2, width() / 2,
                             height() / 2);
            drawPreview(painter, cell.adjusted(1, 1, -1, -1), pictures_[static_cast<size_t>(slot)]);
        }
        // Darkens the pictures by about half (alpha 128 of 255), so it must follow the loop. The
        // playing mark is a child widget and is painted after this, so it stays bright.
        if (selected_) {
            painter.fillRect(rect(), QColor(0, 0, 0, 0x80));
        }
    }

  private:
    // The first entry with the slot wins, the same rule the controller uses to choose a tile's
    // camera. A group without a device list counts as empty.
    std::optional<std::string> slotCamera(int slot) const {
        for (const Quad& entry : group_.devices.value_or(std::vector<Quad>{})) {
            if (entry.no == slot)
                return entry.deviceId;
        }
        return std::nullopt;
    }
    QuadInfos group_;
    bool selected_;
    std::array<QImage, 4> pictures_;
    PlayingMark* playing_ = nullptr;
};

}  // namespace

// ---- tile ----

QuadLiveView::QuadLiveView(QuadLiveController* controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(text("quadTile-" + std::to_string(controller->slot)));
    fillBackground(this, kDarkGrey);
    // Lets redrawPage find this widget again and lets the controller delete it when the tile
    // closes. It is a QPointer, so it turns null by itself once the widget is gone.
    controller_->view = this;
    area_ = new QWidget(this);
    video_ = new TextureView(area_);
    busy_ = new BusyMark(area_);
    tips_ = new CountdownTips(
        controller_->viewing.countdown, controller_->noteShown,
        [c = controller_] { c->continuePlay(); }, area_);
    bar_ = new QWidget(this);
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(Design::w(8), 0, Design::w(8), 0);
    play_ = new IconButton("", bar_);
    play_->setObjectName("tilePlay");
    sound_ = new IconButton("", bar_);
    sound_->setObjectName("tileSound");
    // The handlers below capture this raw pointer, so the widget must not outlive its controller.
    QuadLiveController* c = controller_;
    // The menu gets functions instead of values, so it reads the camera and the quality current at
    // that moment, not those from when the tile was built.
    quality_ = new QualityPopMenu(
        {[c] { return c->deviceId.get(); },
         [c] { return c->quality.get(); },
         [c] { return qualityMenuEntries(AppSession::findDeviceInfo(c->deviceId.get()).get()); },
         [c](int64_t q) { c->changeQuality(q); },
         {}},
        bar_);
    row->addWidget(play_);
    row->addWidget(sound_);
    row->addStretch();
    row->addWidget(quality_);
    connect(play_, &QToolButton::clicked, this, [c] { c->play(); });
    connect(sound_, &QToolButton::clicked, this, [c] { c->mute(); });
    // The icon follows the `playing` value and not the click, so it also changes when the
    // controller starts or stops the player on its own.
    bindValue(play_, c->playing, [this](bool on) {
        play_->setIconName(on ? "images/ostrevanlive/ic_stop_white.png"
                              : "images/ostrevanlive/ic_play_white.png");
    });
    bindValue(sound_, c->muted, [this](bool on) {
        sound_->setIconName(on ? "images/ostrevanlive/ic_speaker_off_white.png"
                               : "images/ostrevanlive/ic_speaker_on_white.png");
    });
    bindValue(quality_, c->quality, [this](int64_t) { quality_->refresh(); });
    bindValue(video_, c->textureId, [this](int64_t id) { video_->setTextureId(id); });
    bindValue(busy_, c->loading, [this](bool on) { busy_->setVisible(on); });
    // A countdown step can show or hide the tips, and relayout is where showStopTips() is asked.
    bindValue(tips_, c->viewing.countdown, [this](int64_t) { relayout(); });
}

// The box is relative to `area_`, which sits at the tile's top left corner, so it holds in the
// tile's coordinates as well.
QRect QuadLiveView::videoBox() const {
    return video_->geometry();
}

void QuadLiveView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// Places the children by hand, as the tile has no layout of its own. With a height of 300 and a
// bar of 40, the video area gets 260; a tile lower than the bar gets an area of height 0, not a
// negative one.
void QuadLiveView::relayout() {
    const int barHeight = Design::h(40);
    area_->setGeometry(0, 0, width(), std::max(0, height() - barHeight));
    bar_->setGeometry(0, height() - barHeight, width(), barHeight);
    // Reads the size of `area_`, so the area must have its new geometry first. The busy mark and
    // the tips below depend on the same order.
    video_->setGeometry(centredVideoBox(area_->size()));
    // Centres a square of 36 by going back half its side, 18, from the middle.
    busy_->setGeometry(area_->width() / 2 - 18, area_->height() / 2 - 18, 36, 36);
    tips_->setVisible(controller_->showStopTips());
    tips_->place(area_->rect(), Design::h(8));
    for (IconButton* b : {play_, sound_}) {
        b->setIconSize(QSize(Design::w(24), Design::h(24)));
    }
    quality_->refresh();
}

// ---- the tab ----

QuadView::QuadView(QWidget* parent) : QWidget(parent) {
    setObjectName("QuadView");
    controller_ = Controllers::put<QuadController>();
    const S s = S::current();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    left_ = new QWidget(this);
    left_->setObjectName("quadListPane");
    fillBackground(left_, Qt::white);
    auto* column = new QVBoxLayout(left_);
    // The cards take the pane's whole width: no margin of the column may push them past it.
    column->setContentsMargins(0, Design::h(6), 0, 0);
    title_ = new QLabel(text(s.home_quad()), left_);
    title_->setContentsMargins(Design::w(12), 0, Design::w(12), 0);
    title_->setStyleSheet("color: black;");
    column->addWidget(title_);
    auto* scroll = new QScrollArea(left_);
    scroll->setObjectName("quadGroupList");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The list scrolls up and down only: a card narrows when a vertical scroll bar takes room.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    groupsHost_ = new QWidget(scroll);
    groupsLayout_ = new QVBoxLayout(groupsHost_);
    groupsLayout_->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(groupsHost_);
    column->addWidget(scroll, 1);
    row->addWidget(left_);

    right_ = new QStackedWidget(this);
    auto* empty = new EmptyView(s.quadScreen_creatGroup(), right_);
    empty->setObjectName("quadEmptyView");
    auto* pane = new QWidget(right_);
    auto* paneColumn = new QVBoxLayout(pane);
    paneColumn->setContentsMargins(0, 0, 0, 0);
    paneColumn->setSpacing(0);
    auto* headerBar = new QWidget(pane);
    fillBackground(headerBar, kDarkGrey);
    auto* headerRow = new QHBoxLayout(headerBar);
    header_ = new QLabel(headerBar);
    header_->setObjectName("quadHeader");
    header_->setStyleSheet("color: white;");
    edit_ = new IconButton("images/ostrevanlive/ic_edit_white.png", headerBar);
    edit_->setObjectName("quadEdit");
    edit_->setText("Edit");
    // Without a selected group the click does nothing. openEditor takes the name by value, so the
    // editor does not depend on the list entry staying alive.
    connect(edit_, &QToolButton::clicked, this, [this] {
        if (const QuadInfos* group = controller_->getCurrentQuadInfo()) {
            openEditor(group->name);
        }
    });
    headerRow->addWidget(header_, 1);
    headerRow->addWidget(edit_);
    paneColumn->addWidget(headerBar);
    page_ = new QWidget(pane);
    fillBackground(page_, Qt::black);
    grid_ = new QGridLayout(page_);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(2);
    // Equal stretch makes the two rows and the two columns share the space evenly, whether a cell
    // holds a tile or a placeholder.
    for (int i = 0; i < 2; ++i) {
        grid_->setRowStretch(i, 1);
        grid_->setColumnStretch(i, 1);
    }
    paneColumn->addWidget(page_, 1);
    // The order matters: rebuildGroups shows index 0 when there are no groups and index 1
    // otherwise.
    right_->addWidget(empty);
    right_->addWidget(pane);
    row->addWidget(right_, 1);

    // The list watcher and the selection watcher of the controller ran first (they were added
    // when it started): old tiles are closed before the page opens new ones.
    bindValue(this, controller_->listGeneration, [this](uint64_t) {
        rebuildGroups();
        redrawPage();
    });
    // The cards are rebuilt too, because the green name, the dark cover and the playing mark are
    // set when a card is made and do not follow the selection afterwards.
    bindValue(page_, controller_->selectedIndex, [this](int) {
        rebuildGroups();
        redrawPage();
    });
    connect(&Design::instance(), &Design::changed, this, [this] { relayout(); });
    relayout();
}

// The pointer is not kept here: the dialog records itself in its constructor and closes itself
// through closePage(). An absent name means a new group.
void QuadView::openEditor(std::optional<std::string> name) {
    new QuadAddDialog(std::move(name));
}

// Null when the slot holds a placeholder or nothing. `slot` is used as an index without a check;
// redrawPage fills 0 to 3.
QuadLiveView* QuadView::tile(int slot) const {
    return qobject_cast<QuadLiveView*>(slots_[static_cast<size_t>(slot)].data());
}

void QuadView::rebuildGroups() {
    // Cards go later: the click that changed the list may come from one of them.
    while (QLayoutItem* item = groupsLayout_->takeAt(0)) {
        // The stretch at the end of the list is an item without a widget, hence the test. takeAt
        // hands over the item but not its widget, so the two are disposed of separately. Hiding
        // comes first because the old card would stay visible until the event loop deletes it.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const auto& groups = controller_->groups();
    for (size_t i = 0; i < groups.size(); ++i) {
        const int index = static_cast<int>(i);
        const QuadInfos& group = groups[i];
        const bool selected = index == controller_->selectedIndex.get();
        auto* card = new Clickable(groupsHost_);
        card->setObjectName(text("quadGroup-" + std::to_string(index)));
        // The index fits the list this card was built from. A replaced list changes
        // `listGeneration`, which builds new cards with new indexes.
        card->onClick = [this, index] { controller_->select(index); };
        auto* cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(Design::w(8), Design::h(6), Design::w(8), Design::h(6));
        auto* cover = new GroupCover(group, selected, card);
        cover->setFixedHeight(Design::h(88));
        cover->setMinimumWidth(0);
        // The list pane is 220 wide and the card's side margins take 8 each, which leaves 204. The
        // Ignored policy lets the cover shrink below that when the scroll bar takes room.
        cover->setMaximumWidth(Design::w(204));
        cover->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        cardColumn->addWidget(cover);
        auto* nameRow = new QHBoxLayout;
        auto* name = new QLabel(text(group.name), card);
        name->setObjectName("quadGroupName");
        name->setStyleSheet(selected ? "color: #00AA4F;" : "color: black;");
        // A long name is cut at the card's edge; it never widens the card past the list.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto* remove = new IconButton("images/ostrevanlive/ic_delete_group.png", card);
        remove->setObjectName("quadGroupDelete");
        remove->setText("x");
        // A copy, because `group` refers into the controller's list, which a deletion replaces
        // while the click is still being handled.
        const std::string groupName = group.name;
        connect(remove, &QToolButton::clicked, this,
                [this, index, groupName] { controller_->deleteGroup(index, groupName); });
        nameRow->addWidget(name, 1);
        nameRow->addWidget(remove);
        cardColumn->addLayout(nameRow);
        groupsLayout_->addWidget(card);
    }
    auto* create = new QPushButton(text(S::current().quadScreen_creatGroup()), groupsHost_);
    create->setObjectName("quadCreate");
    create->setStyleSheet(
        "QPushButton { color: #00AA4F; background: #E3F2FD; border: none; padding: 8px; }");
    connect(create, &QPushButton::clicked, this, [] { openEditor(std::nullopt); });
    groupsLayout_->addWidget(create);
    // Takes up the spare height, so that a short list stays at the top.
    groupsLayout_->addStretch();
    // Only the right side switches. The button that creates a group is in the left pane and stays
    // reachable with an empty list.
    right_->setCurrentIndex(groups.empty() ? 0 : 1);
}

// Safe to run repeatedly: slots whose tile is unchanged are left alone, while placeholders are
// built anew each time.
void QuadView::redrawPage() {
    const QuadInfos* group = controller_->getCurrentQuadInfo();
    header_->setText(group ? text(group->name) : QString());
    for (int slot = 0; slot < 4; ++slot) {
        QPointer<QWidget>& current = slots_[static_cast<size_t>(slot)];
        // Null when the slot has no camera that may be shown, which leads to the placeholder
        // below.
        QuadLiveController* tileController = controller_->openTile(slot);
        auto* shown = qobject_cast<QuadLiveView*>(current.data());
        if (tileController && shown && shown->controller() == tileController) {
            continue;  // drawing again never restarts a tile
        }
        // Null on the first draw, and also when the controller has already deleted the widget of a
        // closed tile.
        if (current) {
            grid_->removeWidget(current);
            current->hide();
            current->deleteLater();
        }
        QWidget* widget;
        // A controller that already has a widget gets it back, so one player is never shown by two
        // views.
        if (tileController) {
            widget = tileController->view ? tileController->view.data()
                                          : new QuadLiveView(tileController, page_);
        } else {
            auto* placeholder = new Clickable(page_);
            placeholder->setObjectName(text("quadPlaceholder-" + std::to_string(slot)));
            fillBackground(placeholder, kDarkGrey);
            auto* column = new QVBoxLayout(placeholder);
            auto* icon = new QLabel(placeholder);
            icon->setPixmap(artwork::pixmap("images/ostrevanlive/ic_add_device.png"));
            icon->setAlignment(Qt::AlignCenter);
            auto* label = new QLabel(text(S::current().quadScreen_add_camera()), placeholder);
            label->setAlignment(Qt::AlignCenter);
            label->setStyleSheet("color: white;");
            column->addStretch();
            column->addWidget(icon);
            column->addWidget(label);
            column->addStretch();
            // Adding a camera means editing the whole selected group, so this opens the same
            // editor as the header's button. The group is looked up at the click, not captured
            // when the placeholder is built.
            placeholder->onClick = [this] {
                if (const QuadInfos* g = controller_->getCurrentQuadInfo()) {
                    openEditor(g->name);
                }
            };
            widget = placeholder;
        }
        // Slot 2 goes to row 1, column 0, and slot 3 to row 1, column 1, the same arrangement as
        // on the group covers.
        grid_->addWidget(widget, slot / 2, slot % 2);
        widget->show();
        current = widget;
    }
}

// Runs once at construction and again at each change of Design, since fixed sizes and fonts do not
// follow the scale by themselves.
void QuadView::relayout() {
    left_->setFixedWidth(Design::w(220));
    title_->setFont(Design::font(12, QFont::Bold));
    header_->setFont(Design::font(12, QFont::Bold));
    // The parent is the header bar, which has no member of its own.
    header_->parentWidget()->setFixedHeight(Design::h(32));
}

// ---- the group editor ----

QuadAddDialog::QuadAddDialog(std::optional<std::string> name) : DialogPage(432, 360) {
    setObjectName("QuadAddDialog");
    // One editor at a time, started afresh from the stored list at each opening: a dialog
    // still on its way out goes now, and its editor with it.
    static QPointer<QuadAddDialog> current;
    if (current) {
        delete current.data();
    }
    current = this;
    // Must come after the old dialog is deleted: its destructor removes whatever is registered
    // under this tag, and in the other order that would be the new editor.
    controller_ = Controllers::put<QuadAddController>(
        [&] { return std::make_unique<QuadAddController>(name); }, QuadAddController::kTag);
    const S s = S::current();
    auto* column = new QVBoxLayout(panel());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* titleBar = new QWidget(panel());
    titleBar->setFixedHeight(Design::h(40));
    auto* titleRow = new QHBoxLayout(titleBar);
    auto* title = new QLabel(text(s.quadScreen_creatGroup()), titleBar);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet("color: black;");
    title->setFont(Design::font(12, QFont::Bold));
    auto* close = makeCloseButton(titleBar);
    close->setObjectName("quadAddClose");
    // Closing discards the editor: its controller goes with the dialog's widgets.
    connect(close, &QToolButton::clicked, this, [this] { closePage(); });
    titleRow->addWidget(title, 1);
    titleRow->addWidget(close);
    column->addWidget(titleBar);
    auto* scroll = new QScrollArea(panel());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    gridHost_ = new QWidget(scroll);
    grid_ = new QGridLayout(gridHost_);
    scroll->setWidget(gridHost_);
    column->addWidget(scroll, 1);
    auto* bottom = new QWidget(panel());
    bottom->setFixedHeight(Design::h(44));
    auto* bottomRow = new QHBoxLayout(bottom);
    name_ = new QLineEdit(bottom);
    name_->setObjectName("quadAddName");
    new FloatingLabel(name_, text(s.quadScreen_creatGroupName()));
    done_ = new QPushButton(text(s.common_done()), bottom);
    done_->setObjectName("quadAddDone");
    bottomRow->addWidget(name_, 1);
    bottomRow->addWidget(done_);
    column->addWidget(bottom);
    bindText(name_, controller_->name);
    bindValue(done_, controller_->done, [this](bool on) { done_->setEnabled(on); });
    bindValue(gridHost_, controller_->choices, [this](const auto&) { rebuildGrid(); });
    // When nothing was written the dialog stays open with its contents. Otherwise the group is
    // already stored, so the tab only has to read the list again, and if the tab's controller does
    // not exist nothing is lost.
    connect(done_, &QPushButton::clicked, this, [this] {
        if (!controller_->createOrUpdateGroup()) {
            return;
        }
        if (auto* quad = Controllers::find<QuadController>()) {
            quad->loadQuadList();
        }
        closePage();
    });
}

QuadAddDialog::~QuadAddDialog() {
    // The widgets that watch the editor go first: a widget's destroyed() is emitted before its
    // children are deleted, so removing the editor from there left them unwatching freed state.
    delete panel();
    // By now no widget is bound to the editor's values. The tag is the same for every dialog,
    // which is why two of them must not exist together.
    Controllers::remove<QuadAddController>(QuadAddController::kTag);
}

// Runs when the choices change, which may happen inside a click on one of these cards. The old
// cards are therefore hidden now and deleted later, once their handler has returned.
void QuadAddDialog::rebuildGrid() {
    while (QLayoutItem* item = grid_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const auto& list = controller_->choices.get();
    for (size_t i = 0; i < list.size(); ++i) {
        // `info` must not be null, as it is read without a test; the record inside it and that
        // record's `base` may be missing and are tested below.
        const QuadDeviceInfo& choice = list[i];
        const std::string id = choice.info->deviceId.value_or("");
        auto* card = new Clickable(gridHost_);
        card->setObjectName(text("quadCard-" + id));
        // Exposes the slot on the widget as a dynamic property, with -1 for a camera outside the
        // group.
        card->setProperty("slot", QVariant::fromValue<qlonglong>(choice.slot));
        card->setFixedSize(Design::w(196), Design::h(118));  // 98 : 59
        auto* cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(Design::w(4), Design::h(4), Design::w(4), Design::h(4));
        std::string snapshot;
        if (choice.info->info && choice.info->info->base) {
            snapshot = choice.info->info->base->snapshotUrl.value_or("");
        }
        auto* picture = new PreviewView(snapshot, card);
        picture->setObjectName("quadCardPicture");
        cardColumn->addWidget(picture, 1);
        auto* line = new QHBoxLayout;
        std::string alias;
        if (choice.info->info && choice.info->info->base && choice.info->info->base->aliasName) {
            alias = *choice.info->info->base->aliasName;
        }
        // A missing alias and an empty one are treated alike: the card then shows the device id.
        auto* label = new QLabel(text(alias.empty() ? id : alias), card);
        label->setFont(Design::font(10, QFont::Bold));
        auto* badge = new QLabel(card);
        badge->setObjectName("quadCardBadge");
        badge->setFixedSize(18, 18);
        badge->setAlignment(Qt::AlignCenter);
        // Slots count from 0 but the badge counts from 1, so slot 0 shows "1" and slot 3 shows
        // "4". A camera outside the group gets an empty ring. The radius of 9 is half of 18, which
        // makes the badge round.
        if (choice.slot >= 0) {
            badge->setText(QString::number(choice.slot + 1));
            badge->setStyleSheet("background: #00AA4F; color: white; border-radius: 9px;");
        } else {
            badge->setStyleSheet("border: 1px solid grey; border-radius: 9px;");
        }
        line->addWidget(label, 1);
        line->addWidget(badge);
        cardColumn->addLayout(line);
        QuadAddController* c = controller_;
        // Captures the id by value, not `choice`, because that reference points into the list that
        // addCamera may replace.
        card->onClick = [c, id] { c->addCamera(id); };
        // Two cards to a row: the sixth choice, i = 5, goes to row 2, column 1.
        grid_->addWidget(card, static_cast<int>(i / 2), static_cast<int>(i % 2));
    }
}

}  // namespace nimbrel
