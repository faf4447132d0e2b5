// The choice of the language the texts are shown in, among the locales the localisation delegate
// offers. The platform layer supplies the system's preferred languages; these functions only
// choose.
#pragma once

#include <string>
#include <vector>

#include "desktop/texts/Locale.h"

namespace nimbrel {

// The locale chosen at start from the system's preferred languages (language tags, most
// preferred first): the first whose language code is supported decides, whatever its script or
// country; English when none is. The result is always one of the supported locales.
Locale chooseLocale(const std::vector<std::string>& preferredLanguages);

// The locale chosen again when the system's preferred languages change while the program runs:
// the primary language alone decides; English when it is not supported.
Locale chooseLocaleAfterChange(const std::vector<std::string>& preferredLanguages);

}  // namespace nimbrel
