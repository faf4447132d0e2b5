#pragma once
// The look the player's small overlays share: a dark translucent rounded background and white
// 12-pixel text on a clear background.

#include <QLabel>
#include <QString>

class QWidget;

// Paints the overlay's background (0x263238 at alpha 0.4, corner radius 2) over its bounds.
void paintOverlayBackground(QWidget* view);
// A text field that cannot be edited: clear background, white text, font size 12.
QLabel* overlayLabel(QWidget* parent, const QString& text, Qt::Alignment alignment);
