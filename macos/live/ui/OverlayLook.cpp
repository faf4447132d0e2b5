/*
 * Gives the overlays their common background and label style.
 */
#include "macos/live/ui/OverlayLook.h"

#include <QPainter>

#include "macos/kit/ColorHex.h"

// Call it from the view's own paintEvent(), the place where Qt lets a QPainter open on a widget.
void paintOverlayBackground(QWidget* view) {
    QPainter p(view);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colorWithRGB(0x263238, 0.4));
    p.drawRoundedRect(view->rect(), 2, 2);
}

// The parent owns the label. Palette and font are changed as copies and set back, because the
// getters return constant references.
QLabel* overlayLabel(QWidget* parent, const QString& text, Qt::Alignment alignment) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(alignment);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setAttribute(Qt::WA_TranslucentBackground);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(pal);
    QFont font = label->font();
    font.setPixelSize(12);
    label->setFont(font);
    return label;
}
