/*
 * Turns the registry's cameras into a grid of pickable cards and writes the picks back as a stored
 * group. cameraList_ holds the form's state: a picked camera has isSelected set and a tile number,
 * an unpicked one has number 0. loadCameraInfos fills that list, loadLocaFile lays a stored group
 * over it, and didselected changes one entry per click. items_ matches cameraList_ position by
 * position, so a change in the list's length must be followed by reloadData. doneAction checks the
 * input, saves, and leaves through closeAction, which empties the form for its next use.
 */
#include "macos/quad/CameraSelectionVC.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <algorithm>

#include "macos/kit/ColorHex.h"
#include "macos/kit/ZQButton.h"
#include "macos/quad/QuadGroupStore.h"
#include "macos/quad/QuadLooks.h"
#include "macos/registry/DevicesManager.h"
#include "macos/support/CameraUtils.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ImageAssets.h"

namespace {

constexpr int TopBarHeight = 40;
constexpr int BottomBarHeight = 60;
constexpr int GridGap = 15;    // from the grid's centre line to a card, and above the first row
constexpr int RowPitch = 130;  // from one row's top to the next

QString localized(const char* key) {
    return QString::fromStdString(CameraLocalizedString(key));
}

// Where the card (or placeholder) of grid position `index` lies in a grid `width` wide.
QRect cardRect(std::size_t index, int width) {
    // Even positions end GridGap left of the centre line and odd ones start GridGap right of it.
    // In a grid 450 wide the centre is 225, so position 3 starts at x = 240 and, being in the
    // second row, at y = 15 + 130 = 145.
    const int centre = width / 2;
    const int x = index % 2 == 0 ? centre - GridGap - SelectionItem::Width : centre + GridGap;
    const int y = GridGap + static_cast<int>(index / 2) * RowPitch;
    return QRect(x, y, SelectionItem::Width, SelectionItem::Height);
}

}  // namespace

CameraSelectionVC::CameraSelectionVC(QWidget* parent) : QWidget(parent) {
    quadFill(this, Qt::white);
    // Qt holds back the resize event of a hidden widget until it is shown, so resizeEvent runs
    // when the children it places already exist.
    resize(480, 400);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("cameraGrid"));
    scroll->setFrameShape(QFrame::NoFrame);
    // layoutGrid sizes the content itself, which lets the grid grow taller than the viewport and
    // scroll.
    scroll->setWidgetResizable(false);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    collectionView_ = new QWidget;
    scroll->setWidget(collectionView_);

    bottomView_ = new QWidget(this);
    quadFill(bottomView_, Qt::white);
    groupName_ = new QLineEdit(bottomView_);
    groupName_->setFrame(false);
    groupName_->setAttribute(Qt::WA_MacShowFocusRect, false);
    groupName_->setPlaceholderText(localized("quadScreen_creatGroupName"));
    underline_ = new QWidget(bottomView_);
    quadFill(underline_, colorWithRGB(0xACBEC6));

    // Needs bottomView_ as the parent of the done button, and must come before loadCameraInfos,
    // which writes to the title and count labels.
    buildBars();
    loadCameraInfos();
    // Passing `this` as context drops the call if the editor is destroyed first. loadLocaFile
    // returns at once unless a group ID has been set by then.
    QTimer::singleShot(100, this, [this] {
        loadLocaFile();
        loadLocalQuadFile();
    });
}

void CameraSelectionVC::buildBars() {
    topBar_ = new QWidget(this);
    quadFill(topBar_, colorWithRGB(0xF8F8F8));
    quadShadow(topBar_, 4);

    closeBtn_ = new ZQButton(topBar_);
    closeBtn_->setObjectName(QStringLiteral("closeButton"));
    closeBtn_->setGeometry(8, 10, 12, 12);
    closeBtn_->setNormalImage(platform::ui::ImageAssets::image("close window_"));
    closeBtn_->setHasBorder(false);
    closeBtn_->setAction([this] { closeAction(); });

    QFont titleFont;
    titleFont.setPixelSize(16);
    titleLabel_ = new QLabel(topBar_);
    titleLabel_->setAlignment(Qt::AlignCenter);
    titleLabel_->setFont(titleFont);
    titleLabel_->setStyleSheet(QStringLiteral("color: #223239;"));
    QFont countFont = titleFont;
    countFont.setBold(true);
    countLabel_ = new QLabel(QStringLiteral("0/4"), topBar_);
    countLabel_->setAlignment(Qt::AlignCenter);
    countLabel_->setFont(countFont);
    countLabel_->setStyleSheet(QStringLiteral("color: #223239;"));

    doneBtn_ = new ZQButton(bottomView_);
    doneBtn_->setObjectName(QStringLiteral("doneButton"));
    doneBtn_->setCorRadis(2);
    doneBtn_->setBgColor(mainColor());
    doneBtn_->setTitleColor(Qt::white);
    doneBtn_->setTitleFontSize(13);
    doneBtn_->setTitle(localized("common_done"));
    doneBtn_->setAction([this] { doneAction(); });
}

void CameraSelectionVC::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = width(), h = height();
    topBar_->setGeometry(0, 0, w, TopBarHeight);
    titleLabel_->setGeometry(100, 10, std::max(0, w - 200), 20);
    countLabel_->setGeometry(w - 10 - 60, 10, 60, 20);
    bottomView_->setGeometry(0, h - BottomBarHeight, w, BottomBarHeight);
    // At a width of 450 the field gets 450 - 16 - 160 - 40 = 234, so it spans 20 to 254 and leaves
    // a gap of 20 before the done button at 274. The clamp stops a narrow window from giving a
    // negative width.
    const int fieldWidth = std::max(0, w - 16 - 160 - 40);
    groupName_->setGeometry(20, (BottomBarHeight - 24) / 2, fieldWidth, 24);
    // QRect's bottom() is the last row inside the field, so one more puts the line directly under
    // it. It sticks out 5 at either side.
    underline_->setGeometry(15, groupName_->geometry().bottom() + 1, fieldWidth + 10, 1);
    doneBtn_->setGeometry(w - 16 - 160, (BottomBarHeight - 28) / 2, 160, 28);
    // QScrollArea puts its content inside a viewport widget, so the scroll area is two parents up
    // from collectionView_.
    collectionView_->parentWidget()->parentWidget()->setGeometry(
        0, TopBarHeight, w, std::max(0, h - TopBarHeight - BottomBarHeight));
    layoutGrid();
}

// Starts from an empty list, so every earlier pick is lost. Callers that want a stored group shown
// must run loadLocaFile afterwards.
void CameraSelectionVC::loadCameraInfos() {
    titleLabel_->setText(localized("quadScreen_creatGroup"));
    cameraList_.clear();
    auto registry = DevicesManager::sharedInstance();
    for (const std::string& id : registry->devicesArray()) {
        const auto info = registry->cameraInfomation(id);
        const auto link = info ? info->conDevice() : nullptr;
        // Only a shared camera whose share is no longer valid is left out. A camera without info
        // or without a link is still offered.
        if (link && link->isShareDevice() && !link->isShareVaild())
            continue;
        cameraList_.push_back({false, 0, id});
    }
    if (cameraList_.size() < 4)
        layoutPlaceholders(cameraList_.size());
    reloadData();
}

// Fills the grid positions from `offered` up to the fourth, so that a short list still shows four
// places. With one camera the boxes sep2, sep3 and sep4 are made. The slot number in seps_ is also
// the grid position, which layoutGrid relies on.
void CameraSelectionVC::layoutPlaceholders(std::size_t offered) {
    removePlaceholders();
    for (std::size_t i = offered; i < seps_.size(); ++i) {
        auto* box = new QWidget(collectionView_);
        quadFill(box, colorWithRGB(0x263238, 0.3));
        box->setObjectName(QStringLiteral("sep%1").arg(i + 1));
        seps_[i] = box;
        box->show();
    }
    layoutGrid();
}

// Clearing the slots matters as much as the delete: layoutGrid and placeholders() take a non-null
// slot for a live box.
void CameraSelectionVC::removePlaceholders() {
    for (auto& box : seps_) {
        delete box;
        box = nullptr;
    }
}

std::vector<QWidget*> CameraSelectionVC::placeholders() const {
    std::vector<QWidget*> shown;
    for (QWidget* box : seps_)
        if (box)
            shown.push_back(box);
    return shown;
}

// Brings items_ to the length of cameraList_, then hands every item its model again. Items are
// reused and are added or removed only at the back, because each click handler has captured its
// own position and would otherwise report the wrong camera.
void CameraSelectionVC::reloadData() {
    while (items_.size() > cameraList_.size()) {
        delete items_.back();
        items_.pop_back();
    }
    while (items_.size() < cameraList_.size()) {
        const std::size_t index = items_.size();
        auto* item = new SelectionItem(collectionView_);
        item->setSelection([this, index](const std::string&) { didselected(index); });
        item->show();
        items_.push_back(item);
    }
    for (std::size_t i = 0; i < items_.size(); ++i)
        items_[i]->setModel(cameraList_[i]);
    layoutGrid();
    updateCount();
}

void CameraSelectionVC::layoutGrid() {
    const int width =
        collectionView_->parentWidget() ? collectionView_->parentWidget()->width() : this->width();
    // At least two rows are reserved even with fewer cameras, because the placeholders stand in
    // the remaining places. The height then follows from the last position's card plus a gap, with
    // the 1 making up for bottom() being inclusive.
    const std::size_t positions = std::max<std::size_t>(items_.size(), 4);
    collectionView_->resize(width, cardRect(positions - 1, width).bottom() + GridGap + 1);
    for (std::size_t i = 0; i < items_.size(); ++i)
        items_[i]->setGeometry(cardRect(i, width));
    for (std::size_t i = 0; i < seps_.size(); ++i) {
        if (seps_[i]) {
            seps_[i]->setGeometry(cardRect(i, width));
            seps_[i]->raise();
        }
    }
}

void CameraSelectionVC::updateCount() {
    const auto picked = std::count_if(cameraList_.begin(), cameraList_.end(),
                                      [](const selectionModel& m) { return m.isSelected; });
    countLabel_->setText(QStringLiteral("%1/4").arg(picked));
}

SelectionItem* CameraSelectionVC::item(std::size_t index) const {
    return index < items_.size() ? items_[index] : nullptr;
}

// The list is cleared first, so it ends up empty when nobody is signed in. doneAction's name check
// sees only what was loaded here, so this must run again after groups have changed.
void CameraSelectionVC::loadLocalQuadFile() {
    quadLocalList_.clear();
    if (auto store = QuadGroupStore::current()) {
        quadLocalList_ = store->readAll(DevicesManager::sharedInstance()->devicesArray());
    }
}

// The ID is stored at once but read only when the timer fires. If the editor is closed in between,
// closeAction has reset it and loadLocaFile does nothing.
void CameraSelectionVC::loadLocalGroupWithGroupID(const std::string& groupID) {
    groupID_ = groupID;
    QTimer::singleShot(100, this, [this] { loadLocaFile(); });
}

void CameraSelectionVC::loadLocaFile() {
    if (!groupID_ || groupID_->empty())
        return;
    titleLabel_->setText(localized("quadScreen_manageGroup"));
    auto store = QuadGroupStore::current();
    const auto group = store ? store->readGroup(*groupID_) : std::nullopt;
    if (group) {
        // The stored group maps one name key to the group's name and its other keys, camera IDs,
        // to values that yield a tile number. A stored camera that is not on offer matches nothing
        // and is passed over.
        for (const auto& [key, value] : *group) {
            if (QuadGroupStore::isNameKey(key)) {
                groupName_->setText(QString::fromStdString(value));
                continue;
            }
            for (auto& camera : cameraList_) {
                if (camera.cameraID != key)
                    continue;
                camera.isSelected = true;
                camera.playIndex = QuadGroupStore::tileIndex(value);
            }
        }
    }
    reloadData();
}

// Tries 1 to 4 in order, so a number freed by unpicking is handed out again first: with 1 and 3
// held, the result is 2.
std::int64_t CameraSelectionVC::getUsableindex() const {
    for (std::int64_t index = 1; index <= 4; ++index) {
        const bool taken = std::any_of(
            cameraList_.begin(), cameraList_.end(),
            [index](const selectionModel& m) { return m.playIndex > 0 && m.playIndex == index; });
        if (!taken)
            return index;
    }
    return 0;
}

void CameraSelectionVC::didselected(std::size_t index) {
    if (index >= cameraList_.size())
        return;
    selectionModel& camera = cameraList_[index];
    if (camera.isSelected) {
        camera.isSelected = false;
        // Zero gives the tile number back, since getUsableindex counts only numbers above 0.
        camera.playIndex = 0;
    } else {
        const auto picked = std::count_if(cameraList_.begin(), cameraList_.end(),
                                          [](const selectionModel& m) { return m.isSelected; });
        // A fifth pick is ignored without a message. With at most three numbers held past this
        // point, getUsableindex is sure to find one.
        if (picked >= 4)
            return;
        camera.isSelected = true;
        camera.playIndex = getUsableindex();
    }
    updateCount();
    items_[index]->setModel(camera);
}

void CameraSelectionVC::showMessage(const char* key) {
    platform::NotificationCenter::defaultCenter().post(kShowHudMsgNotificationName,
                                                       CameraLocalizedString(key));
}

void CameraSelectionVC::doneAction() {
    const std::string name = groupName_->text().toStdString();
    // all_of is true for an empty range, so this refuses an empty name as well as one made of
    // spaces.
    if (std::all_of(name.begin(), name.end(), [](char c) { return c == ' '; })) {
        showMessage("quadScreen_tip_name");
        return;
    }
    const bool nameInUse =
        std::any_of(quadLocalList_.begin(), quadLocalList_.end(), [&](const QuadTableModel& group) {
            // The group being edited is skipped by its timeStamp, so it can be saved under its own
            // name. For a new group the comparison is with an empty string. Names must match
            // exactly, including case.
            return group.timeStamp != groupID_.value_or(std::string()) && group.groupName == name;
        });
    if (nameInUse) {
        showMessage("quadScreen_exists");
        return;
    }
    std::vector<std::pair<std::string, std::int64_t>> picked;
    for (const auto& camera : cameraList_)
        if (camera.isSelected)
            picked.emplace_back(camera.cameraID, camera.playIndex);
    if (picked.empty()) {
        showMessage("quadScreen_tip_cameras");
        return;
    }
    auto store = QuadGroupStore::current();
    if (!store)
        return;  // nobody is signed in: there is no list to save into
    groupID_ = store->saveGroup(name, picked, groupID_);
    // Name and picks were copied into locals above, since this call wipes the form. It also runs
    // the close callback, which must not delete the editor because this method still goes on to
    // reload the group list, so that the next name check knows the saved group.
    closeAction();
    loadLocalQuadFile();
}

// Serves both the close button and a finished save. The form is reset before close_ runs, so the
// owner can simply hide the editor and show it again later as a blank one.
void CameraSelectionVC::closeAction() {
    removePlaceholders();
    groupName_->clear();
    groupID_.reset();
    loadCameraInfos();
    countLabel_->setText(QStringLiteral("0/4"));
    if (close_)
        close_();
}
