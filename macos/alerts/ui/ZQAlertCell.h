#pragma once
// One card of the home window's alert list: the cover of a camera's latest alert, the camera's
// name and the alert's time. The chosen card dims its picture under a looping animation. Its
// context menu asks the delegate to fetch the list again.

#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QWidget>
#include <memory>

#include "macos/alerts/ui/AlertSummarModel.h"

namespace platform::ui {
class AnimationView;
}

class ZQAlertCellDelegate {
  public:
    virtual ~ZQAlertCellDelegate() = default;
    virtual void ZQAlertCellRefreshAction() {}
};

class ZQAlertCell : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kRowHeight = 140;

    explicit ZQAlertCell(QWidget* parent = nullptr);

    void setModel(const AlertSummarModel& model);
    const AlertSummarModel& Model() const { return model_; }
    void setDelegate(ZQAlertCellDelegate* delegate) { delegate_ = delegate; }
    void refreshAction();

    QWidget* cellBackground() const { return cellBackground_; }
    QLabel* cameraName() const { return cameraName_; }
    QLabel* image();
    QLabel* alertTimeLabel();
    QWidget* playShaowView() const { return playShaowView_; }
    platform::ui::AnimationView* AnimationView();
    QMenu* menu() const { return menu_; }

    // The largest centred part of `image` with the proportions of `size`, drawn into a new
    // picture of exactly that size.
    static QImage resizeImage(const QImage& image, QSize size);
    static QRect resizeImageCut(QSize source, QSize target);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void layoutCard();

    AlertSummarModel model_;
    ZQAlertCellDelegate* delegate_ = nullptr;
    QWidget* shadowStrip_ = nullptr;
    QWidget* cellBackground_ = nullptr;
    QLabel* cameraName_ = nullptr;
    QLabel* image_ = nullptr;
    QLabel* alertTimeLabel_ = nullptr;
    QWidget* playShaowView_ = nullptr;
    platform::ui::AnimationView* animationView_ = nullptr;
    QMenu* menu_ = nullptr;
};
