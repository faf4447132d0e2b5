/*
 * Turns an optional address text into a page shown in the user's browser, with this widget keeping
 * the title, the address and a button to reopen it. The constructor only parses the address and
 * builds the labels; nothing opens until viewDidLoad runs, which also lets later loadUrl calls
 * through. Both routes pass the address through fallbackFor and then load.
 */
#include "macos/app/CommonWebVC.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "macos/app/AppConfig.h"
#include "macos/kit/ColorHex.h"
#include "macos/net/NetConfig.h"
#include "macos/support/CameraUtils.h"
#include "platform/ui/UrlOpener.h"

namespace {
// Absent, empty and malformed texts all become an empty QUrl, so the later steps need only isEmpty
// to tell that there is no usable address.
QUrl parse(const std::optional<std::string>& text) {
    if (!text || text->empty()) {
        return {};
    }
    QUrl url(QString::fromStdString(*text), QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}
}  // namespace

QUrl CommonWebVC::privacyFallbackUrl() {
    return QUrl(QString::fromLatin1(ZQ_DOCS_URL) + "/docs/zqc/en/privacy.html");
}

QUrl CommonWebVC::termsFallbackUrl() {
    return QUrl(QString::fromLatin1(ZQ_DOCS_URL) + "/docs/zqc/en/agreement.html");
}

CommonWebVC::CommonWebVC(const std::string& title, const std::optional<std::string>& url,
                         QWidget* parent)
    : QWidget(parent), windowTitle_(title), URL_(parse(url)) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    titleLabel_ = new QLabel(this);
    QFont font = titleLabel_->font();
    font.setPixelSize(16);
    font.setBold(true);
    titleLabel_->setFont(font);
    titleLabel_->setAlignment(Qt::AlignCenter);
    addressLabel_ = new QLabel(this);
    addressLabel_->setWordWrap(true);
    addressLabel_->setAlignment(Qt::AlignCenter);
    addressLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    addressLabel_->setStyleSheet(QStringLiteral("color: #5C737B"));
    auto* open = new QPushButton(
        QString::fromStdString(CameraLocalizedString("web_page_open_browser")), this);
    connect(open, &QPushButton::clicked, this, [this] {
        // Stays empty until the opener has accepted an address, so an earlier click does nothing.
        if (!loadedUrl_.isEmpty()) {
            platform::ui::UrlOpener::open(loadedUrl_);
        }
    });
    layout->addStretch();
    layout->addWidget(titleLabel_);
    layout->addWidget(addressLabel_);
    layout->addWidget(open, 0, Qt::AlignCenter);
    layout->addStretch();
}

// A given address wins. Otherwise the title decides, by exact comparison: "Privacy" has a
// fallback, "privacy" has none and the empty address comes back.
QUrl CommonWebVC::fallbackFor(const QUrl& url) const {
    if (!url.isEmpty()) {
        return url;
    }
    if (windowTitle_ == "Privacy") {
        return privacyFallbackUrl();
    }
    if (windowTitle_ == "Terms of Use") {
        return termsFallbackUrl();
    }
    return url;
}

void CommonWebVC::viewDidLoad() {
    viewLoaded_ = true;
    if (QWidget* w = window(); w && w != this) {
        w->setWindowTitle(QString::fromStdString(windowTitle_));
    }
    titleLabel_->setText(QString::fromStdString(windowTitle_));
    // Stored back so that URL() reports the address really used, fallback included.
    URL_ = fallbackFor(URL_);
    load(URL_);
}

void CommonWebVC::loadUrl(const std::optional<std::string>& url) {
    if (!viewLoaded_) {
        return;
    }
    load(fallbackFor(parse(url)));
}

void CommonWebVC::load(const QUrl& url) {
    if (url.isEmpty()) {
        addressLabel_->clear();
        return;
    }
    addressLabel_->setText(url.toDisplayString());
    // The browser refuses nothing; the opener lets only http and https through.
    if (platform::ui::UrlOpener::open(url)) {
        // Recorded only on success, so the button never reopens an address that the opener turned
        // down, though the label still shows it.
        loadedUrl_ = url;
    }
}
