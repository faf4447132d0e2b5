/*
 * Builds the about page in two steps and opens two web addresses from it. The constructor lays out
 * empty widgets and connects the buttons; viewDidLoad() then supplies the texts, icon and colours,
 * so the page stays blank until it is called. A click asks the shared data manager for the address
 * at that moment, not when the page is built.
 */
#include "macos/app/ZQAboutAppVC.h"

#include <QGraphicsDropShadowEffect>
#include <QVBoxLayout>

#include "macos/facade/PlayViewDataManager.h"
#include "macos/kit/ColorHex.h"
#include "macos/support/AppConstants.h"
#include "macos/support/CameraUtils.h"
#include "platform/ui/ImageAssets.h"
#include "platform/ui/UrlOpener.h"

namespace {
// Does nothing for an absent, empty or malformed address. Strict parsing rejects a faulty one,
// such as a path ending in a bare percent sign, where the default mode would try to repair it.
void openAddress(const std::optional<std::string>& address) {
    if (!address || address->empty()) {
        return;
    }
    const QUrl url(QString::fromStdString(*address), QUrl::StrictMode);
    if (url.isValid()) {
        platform::ui::UrlOpener::open(url);
    }
}
}  // namespace

ZQAboutAppVC::ZQAboutAppVC(QWidget* parent) : QWidget(parent) {
    // The page's layout (what a nib would hold).
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    BGView_ = new QWidget(this);
    root->addWidget(BGView_);
    auto* layout = new QVBoxLayout(BGView_);
    layout->setContentsMargins(30, 40, 30, 30);
    layout->setSpacing(12);
    apppicon_ = new QLabel(BGView_);
    apppicon_->setFixedSize(96, 96);
    // The pixmap is stretched to the fixed 96 x 96 square whatever its own size, without keeping
    // its proportions.
    apppicon_->setScaledContents(true);
    AppName_ = new QLabel(BGView_);
    QFont nameFont = AppName_->font();
    nameFont.setPixelSize(18);
    nameFont.setBold(true);
    AppName_->setFont(nameFont);
    VersionLabel_ = new QLabel(BGView_);
    useBtn_ = new QPushButton(BGView_);
    privacyBtn_ = new QPushButton(BGView_);
    for (QPushButton* b : {useBtn_.data(), privacyBtn_.data()}) {
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("color: #68BF39; border: none;"));
    }
    layout->addWidget(apppicon_, 0, Qt::AlignHCenter);
    layout->addWidget(AppName_, 0, Qt::AlignHCenter);
    layout->addWidget(VersionLabel_, 0, Qt::AlignHCenter);
    // Takes up the spare height, keeping the icon and texts at the top and the two buttons at the
    // bottom.
    layout->addStretch();
    layout->addWidget(useBtn_, 0, Qt::AlignHCenter);
    layout->addWidget(privacyBtn_, 0, Qt::AlignHCenter);
    connect(useBtn_, &QPushButton::clicked, this, [this] { Ackonwledgements(); });
    connect(privacyBtn_, &QPushButton::clicked, this, [this] { agreements(); });
}

void ZQAboutAppVC::viewDidLoad() {
    // A plain child widget does not paint its palette's background by itself; without this the
    // white set below would not show.
    BGView_->setAutoFillBackground(true);
    QPalette pal = BGView_->palette();
    pal.setColor(QPalette::Window, Qt::white);
    BGView_->setPalette(pal);
    useBtn_->setText(QString::fromStdString(CameraLocalizedString("login_agreement_tap_string")));
    privacyBtn_->setText(QString::fromStdString(CameraLocalizedString("me_about_privacy_policy")));
    AppName_->setText(QStringLiteral("Ostrevanlive"));
    apppicon_->setPixmap(platform::ui::ImageAssets::pixmap("loginIcon-OVN"));
    auto* shadow = new QGraphicsDropShadowEffect(apppicon_);
    QColor shadowColor = colorWithRGB(0x263238);
    shadowColor.setAlphaF(0.3f);
    shadow->setColor(shadowColor);
    shadow->setBlurRadius(6);
    // With no offset the blur spreads evenly around the icon, as a soft halo and not a shadow to
    // one side.
    shadow->setOffset(0, 0);
    // The label takes ownership of the effect and deletes any earlier one, so a repeated call does
    // not stack shadows.
    apppicon_->setGraphicsEffect(shadow);
    VersionLabel_->setText(QStringLiteral("Version ") +
                           QString::fromUtf8(kAppVersion.data(), kAppVersion.size()));
}

// Bound to useBtn_ and opens the user agreement; agreements() below is the one that opens the
// privacy policy.
void ZQAboutAppVC::Ackonwledgements() {
    openAddress(PlayViewDataManager::sharedInstance()->getAgreementUrl());
}

void ZQAboutAppVC::agreements() {
    openAddress(PlayViewDataManager::sharedInstance()->getprivacyUrl());
}
