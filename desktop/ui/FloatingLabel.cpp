#include "desktop/ui/FloatingLabel.h"

#include <QEvent>
#include <QLineEdit>

#include "desktop/ui/Design.h"

namespace nimbrel {

namespace {

constexpr double kFloatingSize = 9;  // design units

}  // namespace

FloatingLabel::FloatingLabel(QLineEdit* field, const QString& text, QColor ground)
    : QLabel(text, field->parentWidget()), field_(field), ground_(ground) {
    setObjectName(field->objectName() + "Label");
    setAttribute(Qt::WA_TransparentForMouseEvents);  // a click on the label is one on the field
    field->installEventFilter(this);
    // A field in its destructor still sends events (a hide among them) but is no line edit any
    // more: the label lets go of it as soon as it starts going.
    connect(field, &QObject::destroyed, this, [this](QObject* gone) {
        gone->removeEventFilter(this);
        field_ = nullptr;
        hide();
    });
    connect(field, &QLineEdit::textChanged, this, [this] { place(); });
    connect(&Design::instance(), &Design::changed, this, [this] { place(); });
    place();
}

bool FloatingLabel::eventFilter(QObject* watched, QEvent* event) {
    if (field_ != nullptr && watched == static_cast<QObject*>(field_)) {
        switch (event->type()) {
            case QEvent::FocusIn:
            case QEvent::FocusOut:
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::FontChange:
            case QEvent::EnabledChange:
                place();
                break;
            default:
                break;
        }
    }
    return QLabel::eventFilter(watched, event);
}

void FloatingLabel::place() {
    if (!field_) {
        return;
    }
    setVisible(field_->isVisible());
    floating_ = field_->hasFocus() || !field_->text().isEmpty();
    const QRect box = field_->geometry();
    if (floating_) {
        setFont(Design::font(kFloatingSize));
        const QColor ink = field_->hasFocus() ? QColor(0x00, 0xAA, 0x4F) : QColor(0x75, 0x75, 0x75);
        setStyleSheet(
            QString("color: %1; background: %2; padding: 0 3px;").arg(ink.name(), ground_.name()));
        adjustSize();
        move(box.left() + Design::w(8), box.top() - height() / 2);
    } else {
        setFont(field_->font());
        setStyleSheet("color: #9E9E9E; background: transparent; padding: 0;");
        adjustSize();
        // Where the field's text starts: its frame, padding and margins.
        const QMargins margins = field_->textMargins();
        const int left = box.left() + 7 + margins.left();
        move(left, box.top() + (box.height() - height()) / 2);
        resize(std::min(width(), std::max(0, box.right() - left - 4)), height());
    }
    raise();
}

}  // namespace nimbrel
