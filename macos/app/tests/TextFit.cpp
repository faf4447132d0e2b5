#include "TextFit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <sstream>

namespace {

// The widest line of `text` in `font`.
int textWidth(const QFont& font, const QString& text) {
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString& line : text.split('\n')) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    return widest;
}

// A button's title without its mnemonic marks ("&Quit" reads "Quit", "&&" reads "&").
QString withoutMnemonics(QString text) {
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove('&');
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

// The room a button's title has: a plain push button draws inside its style's contents rect,
// beside its icon; the program's own buttons draw their titles across their whole face.
int buttonRoom(QAbstractButton* button) {
    auto* push = qobject_cast<QPushButton*>(button);
    if (push && push->metaObject() == &QPushButton::staticMetaObject) {
        QStyleOptionButton option;
        option.initFrom(push);
        option.text = push->text();
        option.icon = push->icon();
        option.iconSize = push->iconSize();
        int room =
            push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push).width();
        if (!push->icon().isNull()) {
            room -= push->iconSize().width() + 4;
        }
        return room;
    }
    return button->width();
}

}  // namespace

// Every label and button of every visible window whose text is wider than its room.
std::string overflows() {
    std::ostringstream out;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) {
            continue;
        }
        const std::string where = window->metaObject()->className() + std::string(" '") +
                                  window->windowTitle().toStdString() + "'";
        for (QLabel* label : window->findChildren<QLabel*>()) {
            const QString text = label->text();
            if (!label->isVisibleTo(window) || text.isEmpty() || label->wordWrap() ||
                Qt::mightBeRichText(text)) {
                continue;
            }
            const int room =
                label->contentsRect().width() - 2 * label->margin() - std::max(0, label->indent());
            const int needed = textWidth(label->font(), text);
            if (needed > room) {
                out << where << ": label \"" << text.toStdString() << "\" needs " << needed
                    << " px, has " << room << "\n";
            }
        }
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            const QString text = withoutMnemonics(button->text());
            if (!button->isVisibleTo(window) || text.isEmpty()) {
                continue;
            }
            const int room = buttonRoom(button);
            const int needed = textWidth(button->font(), text);
            if (needed > room) {
                out << where << ": button \"" << text.toStdString() << "\" needs " << needed
                    << " px, has " << room << "\n";
            }
        }
    }
    return out.str();
}
