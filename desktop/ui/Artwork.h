// The client's own pictures by the names the screens give them ("images/ostrevanlive/x.png",
// "ostrevanlive/x"). Icons are drawn as SVG: a name that asks for ".png" and has no such file
// takes the SVG of the same name, so the screens keep their names whichever form a picture has.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <filesystem>
#include <optional>
#include <string_view>

namespace nimbrel::artwork {

QImage image(std::string_view name);
QPixmap pixmap(std::string_view name);
QIcon icon(std::string_view name);
// The file of an animation ("images/ostrevanlive/playing.gif"), exactly as named.
std::optional<std::filesystem::path> file(std::string_view name);

}  // namespace nimbrel::artwork
