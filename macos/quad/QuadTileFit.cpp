#include "macos/quad/QuadTileFit.h"

QuadTileFit QuadTileFit::fit(double w, double h) {
    // The ratio is compared in single precision, as the video's own 16:9 is.
    constexpr float Wide = 1.7777778f;
    QuadTileFit f;
    if (h > 0 && static_cast<float>(w / h) >= Wide) {
        f.height = h;
        f.width = static_cast<double>(Wide) * h;
    } else {
        f.width = w;
        f.height = 0.5625 * w;
    }
    f.x = (w - f.width) / 2;
    f.y = (h - f.height) / 2;
    f.trackingWidth = f.width;
    f.trackingHeight = f.height;
    f.resizeWidth = static_cast<int>(f.width);
    f.resizeHeight = static_cast<int>(f.height);
    return f;
}
