#pragma once
// The last row of the quad list: choosing it opens the group editor (the list's selection
// runs the tap action).

#include <QLabel>
#include <QWidget>
#include <functional>

class CreatGroupCell : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kRowHeight = 46;

    explicit CreatGroupCell(QWidget* parent = nullptr);
    void setTapAction(std::function<void()> action) { tap_ = std::move(action); }
    void tap();
    QLabel* titleLabel() const { return title_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    std::function<void()> tap_;
    QWidget* card_ = nullptr;
    QLabel* title_ = nullptr;
};
