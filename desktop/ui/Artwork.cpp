/*
 * Looks up artwork by name and returns it as an image, pixmap, icon or file path; a picture that
 * is not found gives a null object, not an error.
 */
#include "desktop/ui/Artwork.h"

#include <string>

#include "platform/ui/ImageAssets.h"
#include "platform/ui/Resources.h"

namespace nimbrel::artwork {

QImage image(std::string_view name) {
    QImage found = platform::ui::ImageAssets::image(name);
    constexpr std::string_view png = ".png";
    // "bell.png" is retried as "bell"; a bare ".png" is not, as no name would remain.
    if (found.isNull() && name.size() > png.size() && name.ends_with(png)) {
        // Without its extension the lookup tries the other forms, the SVG among them.
        found = platform::ui::ImageAssets::image(name.substr(0, name.size() - png.size()));
    }
    return found;
}

QPixmap pixmap(std::string_view name) {
    const QImage img = image(name);
    return img.isNull() ? QPixmap() : QPixmap::fromImage(img);
}

QIcon icon(std::string_view name) {
    const QPixmap pix = pixmap(name);
    return pix.isNull() ? QIcon() : QIcon(pix);
}

std::optional<std::filesystem::path> file(std::string_view name) {
    return platform::ui::Resources::find(name, {""}, {""});
}

}  // namespace nimbrel::artwork
