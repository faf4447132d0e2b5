#pragma once
// Opens web addresses in the user's browser. Only http and https addresses with a host are
// handed on; anything else (file:, javascript:, custom schemes, malformed text) is refused
// with a warning in the log that names the scheme but never the address, which may carry
// tokens.

#include <QUrl>
#include <functional>
#include <string_view>

namespace platform::ui {

class UrlOpener {
  public:
    using Handler = std::function<bool(const QUrl&)>;

    static bool isAllowed(const QUrl& url);
    // True when the address was allowed and the handler accepted it.
    static bool open(const QUrl& url);
    static bool open(std::string_view url);

    // Replaces what opens allowed addresses (QDesktopServices::openUrl by default; tests put
    // a recorder here so no browser starts). An empty handler restores the default. Returns
    // the previous handler.
    static Handler setHandler(Handler handler);
};

}  // namespace platform::ui
