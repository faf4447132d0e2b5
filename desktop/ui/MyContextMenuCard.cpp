/*
 * Turns label and callback pairs into menu actions, in the order given, each running its callback
 * when triggered.
 */
#include "desktop/ui/MyContextMenuCard.h"

namespace nimbrel {

MyContextMenuCard::MyContextMenuCard(const std::vector<Entry>& entries, QWidget* parent)
    : QMenu(parent) {
    setObjectName("myContextMenuCard");
    setMinimumWidth(150);
    setStyleSheet(
        "QMenu { background: white; border-radius: 4px; } "
        "QMenu::item { background: white; color: black; padding: 6px 16px; } "
        "QMenu::item:selected { background: #E0F2E9; }");
    for (const Entry& entry : entries) {
        QAction* action = addAction(QString::fromStdString(entry.first));
        auto run = entry.second;
        connect(action, &QAction::triggered, this, [run] {
            // An entry without a callback still shows and can be chosen; calling an empty
            // std::function would throw.
            if (run) {
                run();
            }
        });
    }
}

}  // namespace nimbrel
