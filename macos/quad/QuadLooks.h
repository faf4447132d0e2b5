#pragma once
// The looks the quad view's cards and bars share: a flat fill, the soft drop shadow, the bars'
// plain labels and borderless image buttons.

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPalette>
#include <QWidget>
#include <functional>

#include "macos/kit/ColorHex.h"
#include "macos/kit/ZQButton.h"
#include "platform/ui/ImageAssets.h"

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

// A label of one line in `colour`, not editable, on a clear background.
inline QLabel* quadLabel(QWidget* parent, int pixelSize, bool bold, const QColor& colour,
                         Qt::Alignment alignment) {
    auto* label = new QLabel(parent);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

// A borderless button, clear in all four states, which a click never leaves selected.
inline ZQButton* quadClearButton(QWidget* parent, std::function<void()> action) {
    auto* button = new ZQButton(parent);
    button->setHasBorder(false);
    button->setCanSelected(false);
    button->setBackgroundNormalColor(Qt::transparent);
    button->setBackgroundHoverColor(Qt::transparent);
    button->setBackgroundHighlightColor(Qt::transparent);
    button->setBackgroundSelectedColor(Qt::transparent);
    button->updateButtonApperaceWithState(0);
    button->setAction(std::move(action));
    return button;
}

// Gives `button` a new normal image and shows it.
inline void quadSetImage(ZQButton* button, const std::string& image) {
    button->setNormalImage(platform::ui::ImageAssets::image(image));
    button->updateButtonApperaceWithState(0);
}

// A borderless `size`×`size` button showing `image` on a clear background, which a click never
// leaves selected.
inline ZQButton* quadImageButton(QWidget* parent, int size, const std::string& image,
                                 std::function<void()> action) {
    auto* button = quadClearButton(parent, std::move(action));
    quadSetImage(button, image);
    button->setFixedSize(size, size);
    return button;
}
