#pragma once
// The group editor: an overlay in which the user names a quad group and picks up to four of
// the account's cameras, each taking the lowest free tile number. Done checks the input and
// saves the group into the signed-in user's group store; close discards the form. The quad
// page keeps one editor and shows and hides it. Main thread only.

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "macos/quad/QuadTableModel.h"
#include "macos/quad/SelectionItem.h"

class QLabel;
class QLineEdit;
class ZQButton;

// Posted with a localised message text as its object; the home window shows it.
inline constexpr const char* kShowHudMsgNotificationName = "kShowHudMsgNotificationName";

class CameraSelectionVC : public QWidget {
    Q_OBJECT
  public:
    explicit CameraSelectionVC(QWidget* parent = nullptr);

    void setClose(std::function<void()> block) { close_ = std::move(block); }
    // Reloads every stored group of the signed-in user (for the name test).
    void loadLocalQuadFile();
    // Edits the stored group `groupID`: the form is filled 0.1 s later.
    void loadLocalGroupWithGroupID(const std::string& groupID);

    // A click on the offered camera at `index`.
    void didselected(std::size_t index);
    // The lowest tile number no picked camera holds; 0 when all four are taken.
    std::int64_t getUsableindex() const;
    void doneAction();
    void closeAction();

    const std::vector<selectionModel>& cameraList() const { return cameraList_; }
    const std::vector<QuadTableModel>& quadLocalList() const { return quadLocalList_; }
    const std::optional<std::string>& groupID() const { return groupID_; }
    QLineEdit* groupName() const { return groupName_; }
    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* countLabel() const { return countLabel_; }
    ZQButton* doneButton() const { return doneBtn_; }
    ZQButton* closeButton() const { return closeBtn_; }
    // The grid's items, one per offered camera.
    SelectionItem* item(std::size_t index) const;
    // The placeholder boxes still shown (top left, top right, bottom left, bottom right).
    std::vector<QWidget*> placeholders() const;
    QWidget* collectionView() const { return collectionView_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void buildBars();
    void loadCameraInfos();
    void loadLocaFile();
    void reloadData();
    void layoutGrid();
    void layoutPlaceholders(std::size_t offered);
    void removePlaceholders();
    void updateCount();
    void showMessage(const char* key);

    std::function<void()> close_;
    std::vector<selectionModel> cameraList_;
    std::vector<QuadTableModel> quadLocalList_;
    std::optional<std::string> groupID_;

    QWidget* topBar_ = nullptr;
    QWidget* bottomView_ = nullptr;
    QLineEdit* groupName_ = nullptr;
    QWidget* underline_ = nullptr;
    QWidget* collectionView_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* countLabel_ = nullptr;
    ZQButton* closeBtn_ = nullptr;
    ZQButton* doneBtn_ = nullptr;
    std::vector<SelectionItem*> items_;
    std::array<QWidget*, 4> seps_{};
};
