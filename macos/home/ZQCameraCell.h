#pragma once
// One camera of the home window's list: the camera's latest preview with its status badge, its
// name under the picture, and the selected look. The context menu's one item asks the delegate
// to fetch the camera list again. Everything shown is set again by each setModel (rows are
// reused).

#include <QImage>
#include <QMenu>

#include "macos/home/CameraViewModel.h"
#include "macos/home/HomeRowCard.h"

class CameraStatusView;

class ZQCameraCellDelegate {
  public:
    virtual ~ZQCameraCellDelegate() = default;
    virtual void ZQCameraCellRefreshAction() {}
};

class ZQCameraCell : public HomeRowCard {
    Q_OBJECT
  public:
    explicit ZQCameraCell(QWidget* parent = nullptr);

    void setModel(const CameraViewModel& model);
    const CameraViewModel* Model() const { return model_ ? &*model_ : nullptr; }
    void setDelegate(ZQCameraCellDelegate* delegate) { delegate_ = delegate; }
    void refreshAction();

    QLabel* image() const { return image_; }
    CameraStatusView* statusView() const { return statusView_; }
    QMenu* menu() const { return menu_; }
    // The picture now shown (already cropped to 213 x 86).
    const QImage& shownImage() const { return shownImage_; }

    static constexpr QSize kPictureSize{213, 86};

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void showPicture(const QImage& picture);

    std::optional<CameraViewModel> model_;
    ZQCameraCellDelegate* delegate_ = nullptr;
    QLabel* image_ = nullptr;
    CameraStatusView* statusView_ = nullptr;
    QMenu* menu_ = nullptr;
    QImage shownImage_;
};
