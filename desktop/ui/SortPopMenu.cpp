#include "desktop/ui/SortPopMenu.h"

#include <QMenu>

#include "desktop/texts/l10n.h"
#include "desktop/ui/AlertKinds.h"
#include "desktop/ui/Design.h"
#include "desktop/ui/MyContextMenuCard.h"

namespace nimbrel {

std::string SortPopMenu::getSortText(const std::string& type) {
    return alertKindText(type);
}

SortPopMenu::SortPopMenu(std::vector<std::string> types,
                         std::function<void(const std::string&)> choose, QWidget* parent)
    : QToolButton(parent) {
    setObjectName("sortPopMenu");
    setAutoRaise(true);
    // White text on the tab's dark ground for the button alone (a bare "color" would reach its
    // menu, white on white), and one arrow: ours, in the text's colour.
    setStyleSheet("QToolButton { color: white; } QToolButton::menu-indicator { image: none; }");
    setPopupMode(QToolButton::InstantPopup);
    // The client's menu card, as the alert cards' menus.
    auto* menu = new MyContextMenuCard({}, this);
    menu->setObjectName("sortMenu");
    for (const std::string& type : types) {
        QAction* action = menu->addAction(QString::fromStdString(getSortText(type)));
        action->setData(QString::fromStdString(type));
        action->setProperty("entryHeight", Design::h(30));
    }
    connect(menu, &QMenu::triggered, this,
            [choose](QAction* action) { choose(action->data().toString().toStdString()); });
    setMenu(menu);
}

void SortPopMenu::setCurrent(const std::string& type) {
    setText(QString::fromStdString(getSortText(type)) + " \u25BE");
}

}  // namespace nimbrel
