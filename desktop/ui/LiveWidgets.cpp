#include "desktop/ui/LiveWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimerEvent>
#include <QVBoxLayout>

#include "desktop/core/AppSession.h"
#include "desktop/core/DeviceInfo.h"
#include "desktop/core/Textures.h"
#include "desktop/texts/l10n.h"
#include "desktop/ui/Artwork.h"
#include "desktop/ui/Bind.h"
#include "desktop/ui/Design.h"

namespace nimbrel {

TextureView::TextureView(QWidget* parent) : QWidget(parent) {
    setObjectName("textureView");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    watch_ = Textures::watch([this](int64_t id) {
        if (id == textureId_ && textureId_ != 0) {
            update();
        }
    });
}

TextureView::~TextureView() {
    Textures::unwatch(watch_);
    Textures::showAt(this, 0, 0, 0);
}

void TextureView::setTextureId(int64_t id) {
    textureId_ = id;
    reportSize();
    update();
}

void TextureView::resizeEvent(QResizeEvent*) {
    reportSize();
}

void TextureView::showEvent(QShowEvent*) {
    reportSize();
}

void TextureView::hideEvent(QHideEvent*) {
    reportSize();
}

void TextureView::reportSize() {
    const qreal ratio = devicePixelRatioF();
    const bool shown = isVisible() && textureId_ != 0;
    Textures::showAt(this, shown ? textureId_ : 0, qRound(width() * ratio),
                     qRound(height() * ratio));
}

void TextureView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x33, 0x33, 0x33));
    if (textureId_ == 0) {
        return;
    }
    auto frame = Textures::frame(textureId_);
    if (!frame) {
        return;
    }
    QImage image(frame->rgba.data(), frame->width, frame->height, frame->width * 4,
                 QImage::Format_RGBA8888);
    const qreal ratio = devicePixelRatioF();
    if (frame->width == qRound(width() * ratio) && frame->height == qRound(height() * ratio)) {
        // Converted at the size shown: drawn as it is.
        image.setDevicePixelRatio(ratio);
        painter.drawImage(QPointF(0, 0), image);
    } else {
        // A picture of another size (the view was resized, or the plugin hands every picture
        // at its own size): scaled to fill the view.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), image);
    }
    if (frame != lastPainted_) {
        lastPainted_ = frame;
        setProperty("picturesPainted", QVariant::fromValue<qulonglong>(++picturesPainted_));
    }
}

IconButton::IconButton(const std::string& iconName, QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet("QToolButton { border: none; color: white; }");
    setIconName(iconName);
}

void IconButton::setIconName(const std::string& iconName) {
    iconName_ = iconName;
    setProperty("iconName", QString::fromStdString(iconName));
    setIcon(artwork::icon(iconName));
}

BusyMark::BusyMark(QWidget* parent) : QWidget(parent) {
    setObjectName("busyMark");
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BusyMark::showEvent(QShowEvent*) {
    if (!timer_) {
        timer_ = startTimer(50);
    }
}

void BusyMark::hideEvent(QHideEvent*) {
    if (timer_) {
        killTimer(timer_);
        timer_ = 0;
    }
}

void BusyMark::timerEvent(QTimerEvent*) {
    angle_ = (angle_ + 30) % 360;
    update();
}

void BusyMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    const int side = std::min(width(), height()) - 6;
    const QRect mark((width() - side) / 2, (height() - side) / 2, side, side);
    painter.drawArc(mark, -angle_ * 16, 270 * 16);
}

QualityPopMenu::QualityPopMenu(Source source, QWidget* parent)
    : QToolButton(parent), source_(std::move(source)) {
    setObjectName("qualityButton");
    setStyleSheet("QToolButton { background: #D0D0D0; color: black; border-radius: 2px; }");
    connect(this, &QToolButton::clicked, this, [this] { open(); });
    refresh();
}

QString QualityPopMenu::createText(const std::string& deviceId, int64_t quality) {
    const auto device = AppSession::findDeviceInfo(deviceId);
    return QString::fromStdString(DeviceInfo::getQualityText(device.get(), quality));
}

void QualityPopMenu::refresh() {
    setFont(Design::font(12));
    setFixedSize(Design::w(48), Design::h(24));
    setText(createText(source_.deviceId(), source_.quality()));
}

void QualityPopMenu::open() {
    const std::string id = source_.deviceId();
    if (id.empty()) {
        if (source_.onNoCamera) {
            source_.onNoCamera();
        }
        return;
    }
    if (menu_) {
        menu_->deleteLater();
    }
    menu_ = new QMenu(this);
    menu_->setObjectName("qualityMenu");
    for (int64_t quality : source_.entries()) {
        QAction* entry = menu_->addAction(createText(id, quality));
        entry->setData(QVariant::fromValue<qlonglong>(quality));
        connect(entry, &QAction::triggered, this, [this, quality] {
            if (source_.onChoose) {
                source_.onChoose(quality);
            }
        });
    }
    menu_->popup(mapToGlobal(QPoint(0, height())));
}

CountdownTips::CountdownTips(Observable<int64_t>& countdown, Observable<bool>& noteShown,
                             std::function<void()> onContinue, QWidget* parent)
    : QWidget(parent), countdown_(countdown) {
    setObjectName("countdownTips");
    const S s = S::current();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    note_ = new QLabel(QString::fromStdString(s.countDown_msg()), this);
    note_->setObjectName("countdownNote");
    note_->setWordWrap(true);
    note_->setStyleSheet("background: white; color: black; border-radius: 6px; padding: 6px;");
    column->addWidget(note_);
    auto* strip = new QWidget(this);
    strip->setStyleSheet("background: rgba(0,0,0,160); border-radius: 6px;");
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(8, 2, 8, 2);
    tipIcon_ = new IconButton("images/ostrevanlive/ic_device_tip.png", strip);
    tipIcon_->setObjectName("countdownNoteIcon");
    tipIcon_->setText("i");
    connect(tipIcon_, &QToolButton::clicked, this,
            [&noteShown] { noteShown.set(!noteShown.get()); });
    remaining_ = new QLabel(strip);
    remaining_->setObjectName("countdownRemaining");
    remaining_->setStyleSheet("color: #BDBDBD; background: transparent;");
    continue_ = new QToolButton(strip);
    continue_->setObjectName("countdownContinue");
    continue_->setAutoRaise(true);
    continue_->setText(QString::fromStdString(s.common_continue()));
    continue_->setStyleSheet(
        "QToolButton { color: #00AA4F; border: none; background: transparent; }");
    connect(continue_, &QToolButton::clicked, this, [onContinue] { onContinue(); });
    row->addWidget(tipIcon_);
    row->addWidget(remaining_);
    row->addWidget(continue_);
    column->addWidget(strip, 0, Qt::AlignHCenter);
    bindValue(remaining_, countdown, [this](int64_t) { remaining_->setText(remainingText()); });
    bindValue(note_, noteShown, [this](bool shown) {
        note_->setVisible(shown);
        adjustSize();
    });
}

QString CountdownTips::remainingText() const {
    const S s = S::current();
    const int64_t left = countdown_.get();
    return QString::fromStdString(left > 0 ? s.countDown_stopAfter(left)
                                           : s.countDown_haveStopped());
}

void CountdownTips::place(const QRect& area, int bottomGap) {
    const QFont font = Design::font(12);
    remaining_->setFont(font);
    continue_->setFont(font);
    note_->setFont(font);
    note_->setMaximumWidth(std::max(120, area.width() - 24));
    adjustSize();
    const QSize size = sizeHint();
    setGeometry(area.x() + (area.width() - size.width()) / 2,
                area.bottom() - bottomGap - size.height(), size.width(), size.height());
}

}  // namespace nimbrel
