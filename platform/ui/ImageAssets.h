#pragma once
// Images of the program looked up by name in the resources folder (see Resources.h), first in
// its "images" folder, then at its root. For a name without extension the candidates are, in
// order: "<name>.png", "<name>@2x.png" (marked as double density), "<name>.svg", "<name>.jpg",
// "<name>.jpeg"; a name with its extension is used as given. Loaded images are kept, so asking
// again is cheap. An unknown or unsafe name gives a null image.

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <string_view>

namespace platform::ui {

class ImageAssets {
  public:
    // Safe from any thread.
    static QImage image(std::string_view name);
    // Main thread only (QPixmap and QIcon belong to the GUI thread).
    static QPixmap pixmap(std::string_view name);
    static QIcon icon(std::string_view name);
    static void clearCache();
};

}  // namespace platform::ui
