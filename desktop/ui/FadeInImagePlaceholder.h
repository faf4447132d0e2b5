// An image that fades in over a placeholder: shown at once when it is ready when first drawn,
// otherwise the placeholder until the image's first frame, then a cross-fade over `duration`.
#pragma once

#include <QImage>
#include <QWidget>
#include <chrono>

class QVariantAnimation;

namespace nimbrel {

class FadeInImagePlaceholder : public QWidget {
    Q_OBJECT
  public:
    FadeInImagePlaceholder(QImage placeholder, std::chrono::milliseconds duration,
                           QWidget* parent = nullptr);
    // The image, once it is ready (a null image keeps the placeholder).
    void setImage(QImage image);
    // How far the image has come in, 0 to 1.
    double opacity() const { return opacity_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage placeholder_;
    QImage image_;
    std::chrono::milliseconds duration_;
    double opacity_ = 0;
    bool drawn_ = false;
    QVariantAnimation* fade_ = nullptr;
};

}  // namespace nimbrel
