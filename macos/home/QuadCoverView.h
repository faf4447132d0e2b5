#pragma once
// The cover of a quad group: a 2 x 2 grid of the group's camera previews, each in the tile its
// camera takes (1 top left, 2 top right, 3 bottom left, 4 bottom right), grey where no camera is.

#include <QLabel>
#include <QWidget>
#include <vector>

#include "macos/quad/QuadTableModel.h"

class QuadCoverView : public QWidget {
    Q_OBJECT
  public:
    static constexpr QSize kTileSize{98, 42};

    explicit QuadCoverView(QWidget* parent = nullptr);

    void setCameraList(const std::vector<singleCameraModel>& cameras);
    const std::vector<singleCameraModel>& cameraList() const { return cameraList_; }
    // The four tiles in tile order.
    const std::vector<QLabel*>& picArray() const { return picArray_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    std::vector<QLabel*> picArray_;
    std::vector<singleCameraModel> cameraList_;
    QWidget* hLine_ = nullptr;
    QWidget* vLine_ = nullptr;
};
