/*
 * Looks up localised strings and inserts an argument by plain text replacement.
 */
#include "macos/home/HomeTexts.h"

#include "macos/support/CameraUtils.h"

namespace hometext {

QString text(const char* key) {
    return QString::fromStdString(CameraLocalizedString(key));
}

std::string fill(const char* key, const std::string& argument) {
    std::string format = CameraLocalizedString(key);
    // Only the first "%@" is replaced; one inside the argument stays as it is.
    if (const size_t at = format.find("%@"); at != std::string::npos) {
        return format.replace(at, 2, argument);
    }
    return format + " " + argument;
}

}  // namespace hometext
