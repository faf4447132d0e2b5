/*
 * Shows a picture above a text, centred on a white ground. The constructor builds the column once;
 * relayout() then sets the picture's size and the text's font from the design scale, at
 * construction and on each later change of it.
 */
#include "desktop/ui/EmptyView.h"

#include <QLabel>
#include <QVBoxLayout>

#include "desktop/ui/Design.h"
#include "platform/ui/ImageAssets.h"

namespace nimbrel {

EmptyView::EmptyView(const std::string& text, QWidget* parent)
    : QWidget(parent), picture_(new QLabel(this)), text_(new QLabel(this)) {
    setObjectName("emptyView");
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    // This stretch and the one at the end share the spare height equally, which keeps the pair in
    // the middle.
    layout->addStretch();
    layout->addWidget(picture_, 0, Qt::AlignHCenter);
    layout->addSpacing(Design::r(30));
    text_->setText(QString::fromStdString(text));
    text_->setObjectName("emptyText");
    text_->setStyleSheet("color: #455A64;");
    layout->addWidget(text_, 0, Qt::AlignHCenter);
    layout->addStretch();
    connect(&Design::instance(), &Design::changed, this, [this] { relayout(); });
    relayout();
}

void EmptyView::relayout() {
    const QSize size(Design::w(80), Design::h(80));
    const QPixmap pixmap = platform::ui::ImageAssets::pixmap("ostrevanlive/ic_empty");
    picture_->setFixedSize(size);
    if (!pixmap.isNull()) {
        // Scaled from the asset each time, not from the last result, so repeated changes do not
        // add up to blur.
        picture_->setPixmap(pixmap.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    text_->setFont(Design::font(14));
}

}  // namespace nimbrel
