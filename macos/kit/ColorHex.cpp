/*
 * Unpacks colour values into 8-bit channels by shifting and builds QColor objects from them as
 * floating-point parts. The snapshot grabs a widget's full rectangle, changing its visibility for
 * the duration when it is hidden.
 */
#include "macos/kit/ColorHex.h"

#include <QWidget>

namespace {

float component(std::uint32_t value, int shift) {
    return static_cast<float>((value >> shift) & 0xFF) / 255.0f;
}

}  // namespace

QColor colorWithRGB(std::uint32_t rgb) {
    return colorWithRGB(rgb, 1.0);
}

QColor colorWithRGB(std::uint32_t rgb, double alpha) {
    return QColor::fromRgbF(component(rgb, 16), component(rgb, 8), component(rgb, 0),
                            static_cast<float>(alpha));
}

// The top byte is the alpha: 0x8068BF39 is about half opaque (128 / 255), and a plain 0x68BF39 is
// fully transparent.
QColor colorWithRGBA(std::uint32_t argb) {
    return QColor::fromRgbF(component(argb, 16), component(argb, 8), component(argb, 0),
                            component(argb, 24));
}

QColor mainColor() {
    return colorWithRGB(0x68BF39);
}

QColor mainColorWithAlpha(double alpha) {
    return colorWithRGB(0x68BF39, alpha);
}

QColor blackTextColor() {
    return colorWithRGB(0);
}

QImage imageRepresentation(QWidget* view) {
    if (!view) {
        return {};
    }
    const bool wasHidden = view->isHidden();
    const bool wasOffScreen = view->testAttribute(Qt::WA_DontShowOnScreen);
    if (wasHidden) {
        // Rendered, not put on the screen.
        if (view->isWindow()) {
            view->setAttribute(Qt::WA_DontShowOnScreen, true);
        }
        view->show();
    }
    QImage image = view->grab(view->rect()).toImage();
    if (wasHidden) {
        view->hide();
        // Restored once the view is hidden again; left set, it would keep a later show() of the
        // window off the screen.
        view->setAttribute(Qt::WA_DontShowOnScreen, wasOffScreen);
    }
    return image;
}
