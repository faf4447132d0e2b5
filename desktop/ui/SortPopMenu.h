// The filter button of the device-alerts pane: the current filter's label and an arrow; its
// menu offers the filters of the device.
#pragma once

#include <QToolButton>
#include <functional>
#include <string>
#include <vector>

namespace nimbrel {

class SortPopMenu : public QToolButton {
    Q_OBJECT
  public:
    SortPopMenu(std::vector<std::string> types, std::function<void(const std::string&)> choose,
                QWidget* parent = nullptr);
    void setCurrent(const std::string& type);
    // The label of a filter entry.
    static std::string getSortText(const std::string& type);
};

}  // namespace nimbrel
