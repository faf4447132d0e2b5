/*
 * Stacks a painted card, a label and a clear button on top of one another, so that a click
 * anywhere on the card reaches selectCellAction and from there the callback.
 */
#include "macos/quad/CreatGroupCell.h"

#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

#include "macos/kit/ColorHex.h"
#include "macos/kit/ZQButton.h"
#include "macos/quad/QuadLooks.h"
#include "macos/support/CameraUtils.h"

namespace {

// A flat card with rounded corners.
class RoundedCard : public QWidget {
  public:
    RoundedCard(QWidget* parent, QColor colour, double radius)
        : QWidget(parent), colour_(colour), radius_(radius) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour_);
        painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
    }

  private:
    QColor colour_;
    double radius_;
};

}  // namespace

CreatGroupCell::CreatGroupCell(QWidget* parent) : QWidget(parent) {
    background_ = new RoundedCard(this, colorWithRGB(0xDDE9FF), 5);
    titleLabel_ = quadLabel(background_, 12, true, mainColor(), Qt::AlignHCenter);
    titleLabel_->setText(
        QString::fromStdString(CameraUtils::localizedString("quadScreen_creatGroup")));
    button_ = quadClearButton(background_, [this] { selectCellAction(); });
    resize(200, kRowHeight);
}

// tapAction_ is looked up at click time, so it may be set or replaced after construction. Without
// one the click does nothing.
void CreatGroupCell::selectCellAction() {
    if (tapAction_)
        tapAction_();
}

// At 200 by 46 the card becomes 176 by 32 and the label sits at y = (32 - 15) / 2 = 8. The button
// covers the whole card and is raised above the label, so it receives the clicks.
void CreatGroupCell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    background_->setGeometry(12, 7, std::max(0, width() - 24), std::max(0, height() - 14));
    titleLabel_->setGeometry(0, (background_->height() - 15) / 2, background_->width(), 15);
    button_->setGeometry(background_->rect());
    button_->raise();
}
