#pragma once
// The looks the quad view's cards and bars share: a flat fill and the soft drop shadow.

#include <QGraphicsDropShadowEffect>
#include <QPalette>
#include <QWidget>

#include "macos/kit/ColorHex.h"

inline void quadFill(QWidget* view, const QColor& colour) {
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, colour);
    view->setPalette(palette);
}

// Shadow of 0x263238 at 30 %, blur radius 3, `drop` points downwards.
inline void quadShadow(QWidget* view, int drop) {
    auto* shadow = new QGraphicsDropShadowEffect(view);
    shadow->setColor(colorWithRGB(0x263238, 0.3));
    shadow->setBlurRadius(3);
    shadow->setOffset(0, drop);
    view->setGraphicsEffect(shadow);
}
