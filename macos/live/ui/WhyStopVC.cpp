/*
 * Builds a word-wrapped label of fixed width inside a margin, then gives it its colour, font size
 * and localised text.
 */
#include "macos/live/ui/WhyStopVC.h"

#include <QVBoxLayout>

#include "macos/kit/ColorHex.h"
#include "macos/support/CameraUtils.h"

WhyStopVC::WhyStopVC(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    content_ = new QLabel(this);
    content_->setWordWrap(true);
    content_->setFixedWidth(220);
    layout->addWidget(content_);
    // Comes last because it writes through content_, which must already point to the label.
    viewDidLoad();
}

void WhyStopVC::viewDidLoad() {
    QPalette pal = content_->palette();
    pal.setColor(QPalette::WindowText, colorWithRGB(0x263238));
    content_->setPalette(pal);
    QFont font = content_->font();
    font.setPixelSize(12);
    content_->setFont(font);
    content_->setText(QString::fromStdString(CameraLocalizedString("countDown_msg")));
}
