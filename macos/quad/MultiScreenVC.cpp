/*
 * Shows one group of cameras in four tiles and keeps the tiles, the stored group and the editor in
 * step. groupID_ names the group on show: playWithCameraList sets it, stopAll empties it, and both
 * removal and editing act on it. Tiles report clicks through callbacks carrying a camera ID, which
 * this page turns into sound changes, a removal dialog, a notification or an opened editor. Tile
 * starts are delayed, and startGeneration_ decides whether a waiting start still counts.
 */
#include "macos/quad/MultiScreenVC.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>

#include "macos/kit/ColorHex.h"
#include "macos/kit/ZQButton.h"
#include "macos/quad/CameraSelectionVC.h"
#include "macos/quad/QuadGroupStore.h"
#include "macos/quad/QuadLooks.h"
#include "macos/quad/SmallScreenPlayer.h"
#include "macos/support/CameraUtils.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

constexpr int kEditorWidth = 450;
constexpr int kEditorHeight = 390;

QString localized(const char* key) {
    return QString::fromStdString(CameraUtils::localizedString(key));
}

// The tile index (0 to 3) of a stored tile number, none outside 1 to 4.
std::optional<int> tileIndexOf(std::int64_t number) {
    if (number < 1 || number > 4)
        return std::nullopt;
    return static_cast<int>(number - 1);
}

}  // namespace

MultiScreenVC::MultiScreenVC(QWidget* parent)
    : MultiScreenVC([](int, QWidget* p) { return new SmallScreenPlayer(p); }, parent) {}

// Calls makeTile once for each index from 0 to 3. It must return a tile and not null, because the
// results are used straight away.
MultiScreenVC::MultiScreenVC(std::function<SmallScreenPlayer*(int, QWidget*)> makeTile,
                             QWidget* parent)
    : QWidget(parent) {
    quadFill(this, colorWithRGB(0x333333));
    configView(makeTile);
    initQuadScreenLocalFile();
}

MultiScreenVC::~MultiScreenVC() = default;

void MultiScreenVC::configView(const std::function<SmallScreenPlayer*(int, QWidget*)>& makeTile) {
    header_ = new QWidget(this);
    quadFill(header_, colorWithRGB(0x393E40));
    groupName_ = quadLabel(header_, 14, true, Qt::white, Qt::AlignLeft);
    fullscrrenBtn_ =
        quadImageButton(header_, 24, fullscreenImage_, [this] { fullscreenBtnAction(); });
    editBtn_ = quadImageButton(header_, 24, "icon_edit_white_", [this] { showAddCameraVC(); });

    hLine_ = new QWidget(this);
    quadFill(hLine_, colorWithRGB(0x888B8C));
    vLine_ = new QWidget(this);
    quadFill(vLine_, colorWithRGB(0x888B8C));

    for (int i = 0; i < 4; ++i) {
        playerArray_[i] = makeTile(i, this);
    }
    // The callbacks capture a plain `this`, which suits tiles that are children of the page. Each
    // passes on the camera ID and not the tile's position, so the handlers look up the tile or the
    // stored entry themselves.
    for (SmallScreenPlayer* tile : playerArray_) {
        tile->setAddCamera([this] { showAddCameraVC(); });
        tile->setDeleCamera([this](const std::string& id) { deleteCameraWithIndex(id); });
        tile->setCameraDetail([this](const std::string& id) { cameraDetailWithId(id); });
        tile->setAudioAction([this](const std::string& id) { audioActionWithId(id); });
    }
    playerArray_[0]->showAddCameraBtn();
    for (int i = 1; i < 4; ++i)
        playerArray_[i]->hideAddCameraBtn();
    // Comes last because layoutPage uses the header's widgets, both lines and all four tiles
    // without checking for null.
    layoutPage();
}

void MultiScreenVC::initQuadScreenLocalFile() {
    if (auto store = QuadGroupStore::current())
        store->ensureEntry();
}

void MultiScreenVC::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPage();
}

// Places everything from the current size, and may be called at any time after configView.
void MultiScreenVC::layoutPage() {
    const int w = width();
    const int h = height();
    header_->setGeometry(0, 0, w, kHeaderHeight);
    groupName_->setGeometry(5, (kHeaderHeight - 20) / 2,
                            std::max(0, w - 5 - 25 - 24 - 15 - 24 - 10), 20);
    fullscrrenBtn_->move(w - 25 - 24, (kHeaderHeight - 24) / 2);
    editBtn_->move(w - 25 - 24 - 15 - 24, (kHeaderHeight - 24) / 2);

    // The lines split the area under the header into four quadrants.
    const int midX = w / 2;
    const int midY = kHeaderHeight + (h - kHeaderHeight) / 2;
    hLine_->setGeometry(0, midY, w, 1);
    vLine_->setGeometry(midX, kHeaderHeight, 1, std::max(0, h - kHeaderHeight));
    // The dividing line takes its pixel from the right-hand side. At a width of 800 the left tiles
    // are 400 wide, the line stands at x = 400, and the right tiles start at 401 with a width of
    // 399. The rows are split in the same way.
    const int rightX = midX + 1;
    const int lowerY = midY + 1;
    playerArray_[0]->setGeometry(0, kHeaderHeight, midX, midY - kHeaderHeight);
    playerArray_[1]->setGeometry(rightX, kHeaderHeight, w - rightX, midY - kHeaderHeight);
    playerArray_[2]->setGeometry(0, lowerY, midX, h - lowerY);
    playerArray_[3]->setGeometry(rightX, lowerY, w - rightX, h - lowerY);

    // A hidden editor is not placed, so openEditor has to call layoutPage after setting
    // isShowSelection_. Raising it keeps it above the tiles.
    if (seltionVC_ && isShowSelection_) {
        seltionVC_->setGeometry((w - kEditorWidth) / 2, (h - kEditorHeight) / 2, kEditorWidth,
                                kEditorHeight);
        seltionVC_->raise();
    }
}

// Groups ---------------------------------------------------------------------------------------

void MultiScreenVC::playWithCameraList(const std::vector<singleCameraModel>& cameras,
                                       const std::string& groupID) {
    groupID_ = groupID;
    // Every start queued below remembers this number and runs only if it is unchanged. If a start
    // was queued under 5 and stopAll or another group makes it 6, the old camera no longer starts
    // in the tile.
    const std::uint64_t generation = ++startGeneration_;
    if (auto store = QuadGroupStore::current()) {
        if (auto group = store->readGroup(groupID)) {
            for (const auto& [key, value] : *group) {
                if (QuadGroupStore::isNameKey(key)) {
                    groupName_->setText(QString::fromStdString(value));
                    break;
                }
            }
        }
    }
    std::array<bool, 4> free{true, true, true, true};
    for (const singleCameraModel& camera : cameras) {
        // Stored numbers run from 1 to 4 and the array from 0 to 3, so number 3 goes to
        // playerArray_[2]. A camera with a number outside that range is not played, and takes no
        // tile.
        const auto index = tileIndexOf(camera.viewINndex);
        if (!index)
            continue;
        free[*index] = false;
        // Every tile starts 10 ms from now; a newer group or a stop meanwhile voids the start.
        QPointer<MultiScreenVC> weak(this);
        // Index and ID are copied into the callback because the loop's variables are gone when it
        // runs. The weak pointer covers a page destroyed during the delay.
        platform::dispatch::after(std::chrono::milliseconds(kStartDelayMs),
                                  platform::dispatch::mainQueue(),
                                  [weak, index = *index, generation, id = camera.cameraID] {
                                      if (weak && generation == weak->startGeneration_)
                                          weak->playerArray_[index]->playWithCameraID(id);
                                  });
    }
    // Tiles without a camera are emptied, and only the first of them offers the add button. With
    // cameras on numbers 1 and 3, the second tile shows it and the fourth does not.
    int offered = 0;
    for (int i = 0; i < 4; ++i) {
        if (!free[i])
            continue;
        playerArray_[i]->resetPlayer();
        if (offered++ == 0) {
            playerArray_[i]->showAddCameraBtn();
        } else {
            playerArray_[i]->hideAddCameraBtn();
        }
    }
}

// Raising the generation first cancels starts still waiting, which would otherwise fill tiles that
// have just been emptied.
void MultiScreenVC::stopAll() {
    ++startGeneration_;
    groupName_->setText(QString());
    for (SmallScreenPlayer* tile : playerArray_)
        tile->resetPlayer();
    playerArray_[0]->showAddCameraBtn();
    for (int i = 1; i < 4; ++i)
        playerArray_[i]->hideAddCameraBtn();
    // The ID is left present but empty, which is why its users test for an empty string as well as
    // for no value.
    groupID_ = std::string();
}

// Sound ----------------------------------------------------------------------------------------

void MultiScreenVC::audioActionWithId(const std::string& cameraID) {
    for (SmallScreenPlayer* tile : playerArray_) {
        if (tile->currentCameraID() != cameraID)
            continue;
        if (tile->isVideoAudioPlaying()) {
            tile->mute();
        } else {
            muteAll();
            tile->playAudio();
        }
    }
}

void MultiScreenVC::muteAll() {
    for (SmallScreenPlayer* tile : playerArray_)
        tile->mute();
}

// Removing a camera ----------------------------------------------------------------------------

QMessageBox* MultiScreenVC::removeSheet() const {
    return sheet_;
}

// Takes a camera ID, and asks before anything is removed. While a dialog is open, further requests
// are ignored.
void MultiScreenVC::deleteCameraWithIndex(const std::string& cameraID) {
    if (sheet_)
        return;
    sheet_ = new QMessageBox(QMessageBox::Warning, localized("common_tips"),
                             localized("common_tips"), QMessageBox::NoButton, window());
    sheet_->setInformativeText(localized("quadScreen_remove"));
    QPushButton* confirm = sheet_->addButton(localized("common_confirm"), QMessageBox::AcceptRole);
    sheet_->addButton(localized("common_cancel"), QMessageBox::RejectRole);
    // The dialog deletes itself once closed, so the finished handler must clear sheet_. That also
    // allows the next dialog to open.
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QPushButton> confirmed(confirm);
    connect(sheet_, &QMessageBox::finished, this, [this, confirmed, cameraID] {
        // Only a click on the confirm button counts. Cancelling or dismissing the dialog leaves
        // the group as it was.
        const bool accepted = confirmed && sheet_ && sheet_->clickedButton() == confirmed;
        sheet_ = nullptr;
        if (accepted)
            removeConfirmed(cameraID);
    });
    // open() returns at once without waiting for an answer, so the handler keeps its own copy of
    // the camera ID.
    sheet_->open();
}

// The group is read afresh from the store, as it may have changed while the dialog was open.
// Without a signed-in user, a current group or a stored entry, nothing happens.
void MultiScreenVC::removeConfirmed(const std::string& cameraID) {
    auto store = QuadGroupStore::current();
    if (!store || !groupID_ || groupID_->empty())
        return;
    const auto group = store->readGroup(*groupID_);
    if (!group)
        return;
    // A group has one entry for its name and one for each camera, so three cameras give a size of
    // 4, and a size of 2 means a single camera is left.
    if (group->size() == 2) {
        // The group's last camera: the group goes with it.
        store->removeCamera(*groupID_, cameraID);
        // Must follow removeCamera, which still needs the group ID that stopAll empties.
        stopAll();
        return;
    }
    const auto it = group->find(cameraID);
    if (it != group->end() && !QuadGroupStore::isNameKey(it->first)) {
        // The tile comes from the number stored with the camera. If that number is outside 1 to 4
        // no tile is reset, but the camera is still removed from the store.
        if (const auto index = tileIndexOf(QuadGroupStore::tileIndex(it->second))) {
            playerArray_[*index]->resetPlayer();
        }
    }
    store->removeCamera(*groupID_, cameraID);
}

// The notification's object is a std::any holding a std::string, so an observer must cast it to
// exactly that type.
void MultiScreenVC::cameraDetailWithId(const std::string& cameraID) {
    platform::NotificationCenter::defaultCenter().post(kquadGotoCameraDetail, std::any(cameraID));
}

// Editor ---------------------------------------------------------------------------------------

void MultiScreenVC::showAddGroupView() {
    openEditor(false);
}

void MultiScreenVC::showAddCameraVC() {
    openEditor(true);
}

// With `forGroup` false the form opens blank for a new group. With true it is filled from the
// group on show, if there is one. A call while the editor is open does nothing.
void MultiScreenVC::openEditor(bool forGroup) {
    if (isShowSelection_)
        return;
    // A new editor loads the stored groups itself 0.1 s after construction, while a reused one has
    // no such timer and must be told to reload. For an existing group the list is also loaded at
    // once on first use.
    const bool reused = seltionVC_ != nullptr;
    if (!seltionVC_) {
        seltionVC_ = new CameraSelectionVC(this);
        auto* shadow = new QGraphicsDropShadowEffect(seltionVC_);
        shadow->setColor(colorWithRGB(0x263238, 0.6));
        shadow->setBlurRadius(8);
        shadow->setOffset(0, 0);
        seltionVC_->setGraphicsEffect(shadow);
    }
    QPointer<MultiScreenVC> weak(this);
    seltionVC_->setClose([weak] {
        if (weak)
            weak->selectionViewClose();
    });
    if (reused)
        seltionVC_->loadLocalQuadFile();
    isShowSelection_ = true;
    seltionVC_->show();
    layoutPage();
    if (!forGroup)
        return;
    if (!reused)
        seltionVC_->loadLocalQuadFile();
    if (groupID_ && !groupID_->empty())
        seltionVC_->loadLocalGroupWithGroupID(*groupID_);
}

// The editor is only hidden, so the next openEditor finds it and reuses it.
void MultiScreenVC::selectionViewClose() {
    isShowSelection_ = false;
    if (seltionVC_)
        seltionVC_->hide();
}

// Full screen ----------------------------------------------------------------------------------

void MultiScreenVC::fullscreenBtnAction() {
    if (fullAction_)
        fullAction_();
}

// Flips the button's selected state and picks the icon from the result. It does not look at the
// window, so it must be called exactly once per change or the icon ends up reversed.
void MultiScreenVC::updateFullscreenIcon() {
    fullscrrenBtn_->setIsSelected(!fullscrrenBtn_->isSelected());
    if (fullscrrenBtn_->isSelected()) {
        smallScreenIcon();
    } else {
        fullscreenIcon();
    }
}

// Changes the picture but not the selected state that updateFullscreenIcon flips.
void MultiScreenVC::fullscreenIcon() {
    fullscreenImage_ = "icon_full-screen_white_";
    quadSetImage(fullscrrenBtn_, fullscreenImage_);
}

void MultiScreenVC::smallScreenIcon() {
    fullscreenImage_ = "icon_small-screen_white_";
    quadSetImage(fullscrrenBtn_, fullscreenImage_);
}

void MultiScreenVC::playerFullscreenModel(bool fullscreen) {
    for (SmallScreenPlayer* tile : playerArray_)
        tile->isFullscreenModel(fullscreen);
}

// Works from the size passed in, not the page's own, and gives all four tiles the same size. The
// dividing lines are not deducted: a width of 801 gives 400 per tile. The tiles' positions are
// left to layoutPage.
void MultiScreenVC::updateVCLayout(QSize size) {
    const QSize tileSize(size.width() / 2, (size.height() - kHeaderHeight) / 2);
    for (SmallScreenPlayer* tile : playerArray_)
        tile->updatePlayerLayout(tileSize);
}
