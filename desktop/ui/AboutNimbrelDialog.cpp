/*
 * Builds the about dialog in its constructor: labels and link rows stand in the right part of the
 * panel, over a picture that eventFilter paints. The labels follow the controller's observables,
 * and clicks on the links go back to the controller. The constructor registers that controller and
 * the destructor removes it, after the widgets bound to it are gone. The close button belongs to
 * no layout, so relayout places it.
 */
#include "desktop/ui/AboutNimbrelDialog.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "desktop/texts/l10n.h"
#include "desktop/ui/AboutNimbrelController.h"
#include "desktop/ui/Artwork.h"
#include "desktop/ui/Bind.h"
#include "desktop/ui/Design.h"

namespace nimbrel {

namespace {

QPushButton* linkRow(const std::string& text, QWidget* parent, const char* name) {
    auto* row = new QPushButton(QString::fromStdString(text), parent);
    row->setObjectName(name);
    // The right-pointing arrow at the row's right end.
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addStretch(1);
    auto* arrow = new QLabel(row);
    arrow->setObjectName("linkArrow");
    const int side = Design::r(16);
    arrow->setPixmap(artwork::pixmap("icon_direction_right_light_")
                         .scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    line->addWidget(arrow);
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setFont(Design::font(12));
    row->setStyleSheet("QPushButton { text-align: left; border: none; }");
    row->setFixedHeight(Design::h(32));
    return row;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    // At a small scale the scaled height could drop below one pixel and the line would vanish.
    line->setFixedHeight(std::max(1, Design::h(1)));
    line->setStyleSheet("color: #E0E0E0;");
    return line;
}

}  // namespace

AboutNimbrelDialog::AboutNimbrelDialog() : DialogPage(530, 240) {
    setObjectName("AboutNimbrelDialog");
    controller_ = Controllers::put<AboutNimbrelController>();
    const S s = S::current();
    panel()->installEventFilter(this);  // draws the background picture
    auto* row = new QHBoxLayout(panel());
    row->addStretch(1);  // the left third is the picture's
    auto* column = new QVBoxLayout;
    // This stretch and the one at the end of the column keep the texts centred vertically.
    column->addStretch();
    auto* name = new QLabel(panel());
    name->setObjectName("appName");
    name->setFont(Design::font(28, QFont::Bold));
    auto* version = new QLabel(panel());
    version->setObjectName("version");
    version->setFont(Design::font(14, QFont::DemiBold));
    column->addWidget(name);
    column->addWidget(version);
    auto* terms = linkRow(s.login_agreement_tap_string(), panel(), "termsLink");
    auto* privacy = linkRow(s.me_about_privacy_policy(), panel(), "privacyLink");
    column->addWidget(terms);
    column->addWidget(divider(panel()));
    column->addWidget(privacy);
    column->addWidget(divider(panel()));
    column->addStretch();
    // Factor 2 against the stretch of 1 added first gives the column two thirds of the width.
    row->addLayout(column, 2);

    auto* close = makeCloseButton(panel());

    bindValue(name, controller_->appName,
              [name](const std::string& text) { name->setText(QString::fromStdString(text)); });
    bindValue(version, controller_->version, [version](const std::string& text) {
        version->setText(QString::fromStdString(text));
    });
    connect(terms, &QPushButton::clicked, this, [this] { controller_->launchAgreement(); });
    connect(privacy, &QPushButton::clicked, this, [this] { controller_->launchPrivacy(); });
    connect(close, &QToolButton::clicked, this, [this] { closePage(); });
    // The base constructor can't reach this class's override, so the call is made here, once the
    // close button exists.
    relayout();
}

AboutNimbrelDialog::~AboutNimbrelDialog() {
    // The panel goes first because its labels are bound to the controller's observables. Left to
    // the base class, it would be destroyed only after the controller had been removed.
    delete panel();
    Controllers::remove<AboutNimbrelController>();
}

bool AboutNimbrelDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == panel() && event->type() == QEvent::Paint) {
        QPainter painter(panel());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath corners;
        corners.addRoundedRect(QRectF(panel()->rect()), Design::r(2), Design::r(2));
        painter.setClipPath(corners);
        // White lies under the picture, so the panel is still filled when the picture is missing
        // or partly transparent.
        painter.fillRect(panel()->rect(), Qt::white);
        const QImage background = artwork::image(kBackground);
        if (!background.isNull()) {
            painter.drawImage(QRectF(panel()->rect()), background);
        }
        // Stops the panel's own painting, which would otherwise run over the picture. Child
        // widgets get paint events of their own and still appear.
        return true;
    }
    return DialogPage::eventFilter(watched, event);
}

void AboutNimbrelDialog::relayout() {
    DialogPage::relayout();
    if (auto* close = panel()->findChild<QToolButton*>("closeButton")) {
        const int size = Design::r(24);
        close->setFixedSize(size, size);
        // Uses the width the panel has after the base relayout, hence that call first. With a
        // width of 530 and a scale of 1, the left edge is 530 - 24 - 8 = 498.
        close->move(panel()->width() - size - Design::w(8), Design::h(8));
        // Keeps the button above the widgets of the layout, which may cover the same corner.
        close->raise();
    }
}

}  // namespace nimbrel
