/*
 * Holds the window size in one shared object and turns design units into whole pixels from it.
 * Nothing is cached, so sizes computed earlier are stale once changed() fires.
 */
#include "desktop/ui/Design.h"

#include <algorithm>
#include <cmath>

namespace nimbrel {

Design& Design::instance() {
    static Design* design = new Design;  // lives as long as the process
    return *design;
}

void Design::setWindowSize(QSize size) {
    if (size.isEmpty() || size == instance().size_) {
        return;
    }
    // Stored before the signal, so slots already measure with the new size.
    instance().size_ = size;
    emit instance().changed();
}

QSize Design::windowSize() {
    return instance().size_;
}

int Design::w(double units) {
    return static_cast<int>(std::lround(units * instance().size_.width() / 960.0));
}

int Design::h(double units) {
    return static_cast<int>(std::lround(units * instance().size_.height() / 540.0));
}

int Design::r(double units) {
    // In a 1440 x 540 window, 10 units give min(15, 10) = 10.
    return std::min(w(units), h(units));
}

int Design::sp(double units) {
    // At least 1, because QFont needs a pixel size above zero.
    return std::max(1, w(units));
}

QFont Design::font(double units, QFont::Weight weight) {
    QFont font;
    font.setPixelSize(sp(units));
    font.setWeight(weight);
    return font;
}

}  // namespace nimbrel
