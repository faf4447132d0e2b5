// A small menu card opened at the pointer: a card with rounded corners (radius 4, at least 150
// wide) stacking its entries in a column on white; it closes when an entry is chosen.
#pragma once

#include <QMenu>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace nimbrel {

class MyContextMenuCard : public QMenu {
    Q_OBJECT
  public:
    using Entry = std::pair<std::string, std::function<void()>>;
    explicit MyContextMenuCard(const std::vector<Entry>& entries, QWidget* parent = nullptr);
};

}  // namespace nimbrel
