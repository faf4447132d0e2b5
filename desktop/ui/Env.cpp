/*
 * Puts the edition name from EnvConfig into texts and storage keys, asking for it anew on each
 * call.
 */
#include "desktop/ui/Env.h"

#include "desktop/core/AppSession.h"
#include "desktop/core/EnvConfig.h"

namespace nimbrel {

const std::string& Env::editionName() {
    return EnvConfig::editionName();
}

std::string Env::getFlavorStringAll(std::string_view text) {
    static constexpr std::string_view kFrom = "Quorvane";
    std::string out;
    size_t start = 0;
    for (size_t at = text.find(kFrom); at != std::string_view::npos; at = text.find(kFrom, start)) {
        out.append(text.substr(start, at - start));
        out.append(editionName());
        // The search goes on behind the match in the source text, so inserted names are not
        // searched themselves. With an edition "Blue", "My Quorvane app" gives "My ", "Blue" and,
        // after the loop, " app".
        start = at + kFrom.size();
    }
    out.append(text.substr(start));
    return out;
}

std::string keyRememberUsername() {
    return "KEY_REMEMBER_USERNAME_" + Env::editionName();
}

std::string keyRememberPassword() {
    return "KEY_REMEMBER_PASSWORD_" + Env::editionName();
}

std::string keyAppCacheDir() {
    return "APP_CACHE_DIR_" + Env::editionName();
}

std::string keyQuadList() {
    return "KEY_QUAD_LIST_" + Env::editionName() + "_" + AppSession::userName;
}

}  // namespace nimbrel
