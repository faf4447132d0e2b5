/*
 * Checks an address and passes it to a replaceable handler or, when none is set, to the desktop's
 * browser. The text overload of open parses strictly and then calls the QUrl one, so both go
 * through the same check. The handler lives in a function-local static that is read and swapped
 * under one mutex.
 */
#include "platform/ui/UrlOpener.h"
#include "platform/http/WebUrl.h"

#include <QDesktopServices>
#include <QLoggingCategory>
#include <mutex>

namespace platform::ui {

namespace {

Q_LOGGING_CATEGORY(lcUrl, "platform.ui.url")

std::mutex& handlerMutex() {
    static std::mutex mutex;
    return mutex;
}

UrlOpener::Handler& handlerSlot() {
    static UrlOpener::Handler handler;
    return handler;
}

}  // namespace

bool UrlOpener::isAllowed(const QUrl& url) {
    return url.isValid() && platform::isWebUrl(url.toString(QUrl::FullyEncoded).toStdString());
}

bool UrlOpener::open(const QUrl& url) {
    if (!isAllowed(url)) {
        const QString scheme = url.scheme().toLower();
        const char* reason = !url.isValid() ? "the address is malformed"
                             : (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
                                 ? "the address has no host"
                                 : "only http and https are opened";
        qCWarning(lcUrl).noquote()
            << QStringLiteral("Refused to open an address (scheme \"%1\") in the browser: %2")
                   .arg(scheme, QLatin1String(reason));
        return false;
    }
    // The handler is copied under the lock and called after its release, so a handler that itself
    // calls setHandler does not deadlock on the non-recursive mutex.
    Handler handler;
    {
        std::lock_guard lock(handlerMutex());
        handler = handlerSlot();
    }
    if (handler) {
        return handler(url);
    }
    return QDesktopServices::openUrl(url);
}

bool UrlOpener::open(std::string_view url) {
    return open(
        QUrl(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode));
}

UrlOpener::Handler UrlOpener::setHandler(Handler handler) {
    std::lock_guard lock(handlerMutex());
    // After the swap the parameter holds the previous handler, which is what gets returned.
    std::swap(handlerSlot(), handler);
    return handler;
}

}  // namespace platform::ui
