#pragma once
// One web page of the service (its privacy policy or its terms of use) in a window of its own.
// The page itself opens in the user's browser; the window names the page, shows its address and
// offers to open it again. A page titled "Privacy" or "Terms of Use" without an address falls
// back to the built-in address on the documentation host. Only http and https addresses are
// handed to the browser.

#include <QLabel>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <optional>
#include <string>

class CommonWebVC : public QWidget {
    Q_OBJECT
  public:
    CommonWebVC(const std::string& title, const std::optional<std::string>& url,
                QWidget* parent = nullptr);

    // Names the window, applies the fallback and loads `URL`.
    void viewDidLoad();
    // Loads an address; before the view is loaded nothing is loaded.
    void loadUrl(const std::optional<std::string>& url);

    const std::string& windowTitle() const { return windowTitle_; }
    void setWindowTitle(std::string title) { windowTitle_ = std::move(title); }
    const QUrl& URL() const { return URL_; }
    void setURL(QUrl url) { URL_ = std::move(url); }
    // The address last loaded, empty when none was.
    const QUrl& loadedUrl() const { return loadedUrl_; }
    bool isViewLoaded() const { return viewLoaded_; }

    static QUrl privacyFallbackUrl();
    static QUrl termsFallbackUrl();

  private:
    void load(const QUrl& url);
    QUrl fallbackFor(const QUrl& url) const;

    std::string windowTitle_;
    QUrl URL_;
    QUrl loadedUrl_;
    bool viewLoaded_ = false;
    QPointer<QLabel> titleLabel_;
    QPointer<QLabel> addressLabel_;
};
