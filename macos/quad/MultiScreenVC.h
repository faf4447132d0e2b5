#pragma once
// The quad page: a header with the shown group's name, an edit button and a full-screen
// button over a 2×2 grid of live tiles, and the group editor as an overlay on demand. It plays
// one stored group with each camera in the tile the group gives it, offers the add-camera
// control on the lowest free tile, keeps sound on one tile at most, removes a camera from the
// group after a confirmation, and hands a camera over to the single view.
//
// The home window makes one page on the first visit of its quad tab and keeps it:
//   auto* page = new MultiScreenVC(parent);           // four tiles on the program's player
//   page->setFullAction([] { /* toggle full screen */ });
//   page->playWithCameraList(group.cameraList, group.timeStamp);   // a group row selected
//   page->showAddGroupView();                          // the create-group row
//   page->updateVCLayout(QSize(areaWidth, areaHeight + 80));
//   page->updateFullscreenIcon(); page->playerFullscreenModel(isFull);
//   page->stopAll();                                   // the tab is left
// Main thread only.

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "macos/quad/QuadTableModel.h"

class CameraSelectionVC;
class QLabel;
class QMessageBox;
class SmallScreenPlayer;
class ZQButton;

// Posted with a camera id: the home window opens that camera's single view.
inline constexpr const char* kquadGotoCameraDetail = "kquadGotoCameraDetail";

class MultiScreenVC : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kHeaderHeight = 32;
    static constexpr int kStartDelayMs = 10;

    // Four tiles on the program's own player and camera services.
    explicit MultiScreenVC(QWidget* parent = nullptr);
    // Four tiles made by `makeTile` (index 0 to 3), for tests.
    MultiScreenVC(std::function<SmallScreenPlayer*(int index, QWidget* parent)> makeTile,
                  QWidget* parent = nullptr);
    ~MultiScreenVC() override;

    void setFullAction(std::function<void()> block) { fullAction_ = std::move(block); }
    // Shows a group: each camera starts in its tile (1 to 4) 10 ms later, on the main queue.
    void playWithCameraList(const std::vector<singleCameraModel>& cameras,
                            const std::string& groupID);
    // Empties the page; starts still waiting are dropped.
    void stopAll();
    // Opens the editor for a new group.
    void showAddGroupView();
    // Opens the editor on the shown group (a new one when none is shown).
    void showAddCameraVC();
    // Every tile re-fits its video; `size` is the home window's player area, its height + 80.
    void updateVCLayout(QSize size);
    void updateFullscreenIcon();
    void playerFullscreenModel(bool fullscreen);

    // The tiles' requests.
    void deleteCameraWithIndex(const std::string& cameraID);
    void cameraDetailWithId(const std::string& cameraID);
    void audioActionWithId(const std::string& cameraID);
    void muteAll();
    void fullscreenBtnAction();

    // What the page shows, for the home window and tests.
    SmallScreenPlayer* tile(int index) const { return playerArray_.at(index); }
    const std::optional<std::string>& groupID() const { return groupID_; }
    QLabel* groupName() const { return groupName_; }
    ZQButton* fullscrrenBtn() const { return fullscrrenBtn_; }
    ZQButton* editBtn() const { return editBtn_; }
    bool isShowSelection() const { return isShowSelection_; }
    CameraSelectionVC* seltionVC() const { return seltionVC_; }
    // The removal sheet while it is open.
    QMessageBox* removeSheet() const;
    // The image the full-screen button shows.
    const std::string& fullscreenImage() const { return fullscreenImage_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void configView(const std::function<SmallScreenPlayer*(int, QWidget*)>& makeTile);
    void initQuadScreenLocalFile();
    void openEditor(bool forGroup);
    void selectionViewClose();
    void removeConfirmed(const std::string& cameraID);
    void layoutPage();
    void fullscreenIcon();
    void smallScreenIcon();

    std::function<void()> fullAction_;
    bool isShowSelection_ = false;
    std::array<SmallScreenPlayer*, 4> playerArray_{};
    CameraSelectionVC* seltionVC_ = nullptr;
    std::optional<std::string> groupID_;
    // Bumped by every group shown and every stop: a deferred start of an older one is void.
    std::uint64_t startGeneration_ = 0;

    QWidget* header_ = nullptr;
    QLabel* groupName_ = nullptr;
    ZQButton* fullscrrenBtn_ = nullptr;
    ZQButton* editBtn_ = nullptr;
    QWidget* hLine_ = nullptr;
    QWidget* vLine_ = nullptr;
    QMessageBox* sheet_ = nullptr;
    std::string fullscreenImage_ = "icon_full-screen_white_";
};
