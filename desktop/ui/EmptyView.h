// The placeholder of an empty list: a white area with an empty-box picture (80 x 80 units), 30
// units of space and the text, centred one below the other.
#pragma once

#include <QWidget>
#include <string>

class QLabel;

namespace nimbrel {

class EmptyView : public QWidget {
    Q_OBJECT
  public:
    explicit EmptyView(const std::string& text, QWidget* parent = nullptr);

  private:
    void relayout();
    QLabel* picture_;
    QLabel* text_;
};

}  // namespace nimbrel
